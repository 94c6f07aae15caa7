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

// Points the C runtime's standard streams (and the C++ ones over them) at the console, then tells the engine.
void BindStandardStreams() {
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    ue_resync_output_streams();
}

}  // namespace

void AttachDiagnosticConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // Attaching alone leaves the runtime's streams unbound, so nothing would show in the shell.
        BindStandardStreams();
        return;
    }
    if (IsDebuggerPresent()) {
        OpenDebugConsole();
    }
}

void OpenDebugConsole() {
    if (!AllocConsole()) {
        return;
    }
    BindStandardStreams();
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
