#include "utils.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>

#include "ue/embedding.h"

namespace tandrell::win32 {
namespace {

// True when the stream already goes to a file or a pipe that the starter chose (`tandrell.exe > log.txt`);
// a console must not take it over.
bool IsRedirected(DWORD stream) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

struct Redirections {
    bool output;
    bool error;
};

// Read before a console is attached or opened, which hands out its own handles.
Redirections CurrentRedirections() {
    return {IsRedirected(STD_OUTPUT_HANDLE), IsRedirected(STD_ERROR_HANDLE)};
}

// Points the C runtime's standard streams (and the C++ ones over them) at the console, except those that were
// redirected, then tells the engine.
void BindStandardStreams(Redirections kept) {
    FILE* unused = nullptr;
    if (!kept.output && freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (!kept.error && freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    ue_resync_output_streams();
}

void OpenConsoleKeeping(Redirections kept) {
    if (AllocConsole()) {
        BindStandardStreams(kept);
    }
}

}  // namespace

void AttachDiagnosticConsole() {
    const Redirections kept = CurrentRedirections();
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Attaching alone leaves the runtime's streams unbound, so nothing would show in the shell.
        BindStandardStreams(kept);
        return;
    }
    if (IsDebuggerPresent()) {
        OpenConsoleKeeping(kept);
    }
}

void OpenDebugConsole() {
    OpenConsoleKeeping(CurrentRedirections());
}

std::vector<std::string> ReadCommandLineArguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (argv == nullptr) {
        return {};
    }
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) {
        arguments.push_back(ToUtf8(argv[i]));
    }
    LocalFree(argv);
    return arguments;
}

std::string ToUtf8(const wchar_t* utf16) {
    if (utf16 == nullptr) {
        return {};
    }
    int wanted =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, -1, nullptr, 0, nullptr, nullptr) - 1;
    if (wanted <= 0) {
        return {};
    }
    std::string utf8(static_cast<size_t>(wanted), '\0');
    int converted = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16, static_cast<int>(wcslen(utf16)),
                                        utf8.data(), wanted, nullptr, nullptr);
    if (converted == 0) {
        return {};
    }
    return utf8;
}

}  // namespace tandrell::win32
