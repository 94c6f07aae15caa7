/*
 * Keeps an engine's plugin registrars and takes them down in order at shutdown, and finds the
 * program and project folders on the platform at hand. Shutdown lets the plugins' destruction
 * handlers run before messaging stops and the queue is emptied. The path functions have a Windows
 * and a POSIX form, both working with UTF-8 or plain byte strings, and the shared code below them
 * builds on whichever was compiled.
 */
#include "engine_base.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#endif

UePluginRegistrar* UeEngine::registrar(const char* name) {
    // Finds a registrar by name or creates it, so each name has one. They are held by unique_ptr,
    // which keeps handed out pointers valid when the vector grows.
    for (const auto& existing : registrars) {
        if (existing->name == name) {
            return existing.get();
        }
    }
    registrars.push_back(std::make_unique<UePluginRegistrar>(UePluginRegistrar{this, name, {}}));
    return registrars.back().get();
}

void UeEngine::shutdown() {
    // Plugins go in the reverse order of registration, while the messengers still work.
    for (auto it = registrars.rbegin(); it != registrars.rend(); ++it) {
        for (UeRegistrarDestroyed handler : (*it)->onDestroyed) {
            handler(it->get());
        }
    }
    // Stopping any earlier would leave the handlers above without working messengers. The
    // registrars go last because the handlers receive pointers to them.
    messaging.stop();
    queue.clear();
    registrars.clear();
}

namespace ue::engine {

#ifdef _WIN32
namespace {

std::wstring widen(const std::string& text) {
    // The first call only measures and the second converts. Since the size is passed explicitly,
    // no terminator is counted, and empty text gives an empty string.
    int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string narrow(const std::wstring& wide) {
    int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

}  // namespace

std::string programPath() {
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    // Cuts the buffer down to the characters that were filled in.
    path.resize(length);
    return narrow(path);
}

bool isDirectory(const std::string& path) {
    DWORD attributes = GetFileAttributesW(widen(path).c_str());
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

static bool isAbsolute(const std::string& path) {
    return (path.size() > 1 && path[1] == ':') || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
}
static const char kSeparator = '\\';
static const char* const kSeparators = "\\/";
#else
std::string programPath() {
    char path[PATH_MAX];
    // readlink() adds no terminator, so the string is built from the returned length. A failure
    // gives an empty path.
    ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

bool isDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

static bool isAbsolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}
static const char kSeparator = '/';
static const char* const kSeparators = "/";
#endif

std::string programFolder() {
    std::string program = programPath();
    // For "/opt/app/run" this gives "/opt/app", without the trailing separator.
    size_t separator = program.find_last_of(kSeparators);
    return separator == std::string::npos ? std::string() : program.substr(0, separator);
}

std::string resolveProjectFolder(const std::string& folder) {
    if (isAbsolute(folder)) {
        return folder;
    }
    // A relative folder counts from the program's own folder, not the working directory: "data"
    // becomes "/opt/app/data" for the program "/opt/app/run".
    return programFolder() + kSeparator + folder;
}

}  // namespace ue::engine
