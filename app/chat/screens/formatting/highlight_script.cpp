#include "chat/screens/formatting/highlight_script.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

namespace tandrell::chat::screens {
namespace {

constexpr const char* kLibraryName = "highlight_script.so";

using Create = HighlightScript* (*)();

// Loaded once and kept for the rest of the process: engines made from it may outlive any one owner.
Create entry() {
    static const Create create = []() -> Create {
        Dl_info self{};
        if (dladdr(reinterpret_cast<void*>(&loadHighlightScript), &self) == 0 || self.dli_fname == nullptr) {
            return nullptr;
        }
        const QDir folder = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absoluteDir();
        for (const QString& candidate :
             {folder.filePath(QString::fromLatin1(kLibraryName)),
              folder.filePath(QStringLiteral("data/") + QLatin1String(kLibraryName))}) {
            // By its absolute path, so that neither the current folder nor a search path can supply it.
            if (void* library = dlopen(QFile::encodeName(candidate).constData(), RTLD_NOW | RTLD_LOCAL)) {
                return reinterpret_cast<Create>(dlsym(library, kHighlightScriptEntry));
            }
        }
        return nullptr;
    }();
    return create;
}

}  // namespace

std::unique_ptr<HighlightScript> loadHighlightScript() {
    const Create create = entry();
    return std::unique_ptr<HighlightScript>(create != nullptr ? create() : nullptr);
}

}  // namespace tandrell::chat::screens
