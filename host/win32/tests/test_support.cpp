#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tandrell::win32::testkit {

// Writes both the C runtime's environment and the process's own; an empty value removes the
// variable.
void SetEnv(const char* name, const std::string& value) {
    _putenv_s(name, value.c_str());
    SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
}

std::string MakeTempFolder(const std::string& prefix) {
    static int counter = 0;
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    std::string folder = std::string(base) + prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                         std::to_string(++counter) + "\\";
    // Clears what an earlier process with the same id may have left; only a failure to create the
    // folder throws.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    return folder;
}

void RemoveFolder(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    // The + 1 keeps the separator: "C:\t\a.exe" has its last one at index 4, so five characters
    // remain, "C:\t\".
    return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    // The condition is tested before the clock, so even a limit of 0 checks it once.
    while (!done()) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        // Wakes for the next message; the short bound re-checks conditions that live in files.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

std::vector<std::string> FrameWrites(const std::string& dwmLog, HWND window) {
    char prefix[32];
    // The trailing space stops window 1a from matching a line of window 1a0.
    std::snprintf(prefix, sizeof(prefix), "%llx ",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)));
    std::vector<std::string> writes;
    for (const std::string& line : ReadLines(dwmLog)) {
        size_t space = line.find(' ');
        if (window == nullptr || line.rfind(prefix, 0) == 0) {
            writes.push_back(line.substr(space + 1));
        }
    }
    return writes;
}

std::vector<std::string> ExpectedFrameWrites(bool dark) {
    // Written out rather than taken from the code under test.
    if (dark) {
        // Compared as text, so order and the eight-digit hexadecimal form must match the
        // recorder's output.
        return {"20 0x00000001", "19 0x00000001", "35 0x001b0b04", "36 0x00ffffff", "34 0x001b0b04"};
    }
    return {"20 0x00000000", "19 0x00000000", "35 0x00fcf5f3", "36 0x001b0b04", "34 0x00fcf5f3"};
}

}  // namespace tandrell::win32::testkit
