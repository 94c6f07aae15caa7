/*
 * Looks for a symbol in what the process already has loaded, then in libraries beside the module
 * that contains the anchor.
 */
#include "platform/system/sibling_module.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <dlfcn.h>

namespace platform::system {

void* siblingModuleSymbol(const void* anchor, const QStringList& candidates, const char* symbol) {
    if (void* linked = dlsym(RTLD_DEFAULT, symbol)) {
        return linked;
    }
    Dl_info self{};
    if (dladdr(anchor, &self) == 0 || self.dli_fname == nullptr) {
        return nullptr;
    }
    const QDir folder = QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absoluteDir();
    for (const QString& candidate : candidates) {
        if (void* library =
                dlopen(QFile::encodeName(folder.filePath(candidate)).constData(), RTLD_NOW | RTLD_LOCAL)) {
            // The first candidate that loads decides: if it lacks the symbol the result is null,
            // and later candidates are not tried.
            return dlsym(library, symbol);
        }
    }
    return nullptr;
}

}  // namespace platform::system
