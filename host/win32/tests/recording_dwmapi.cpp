// A stand-in dwmapi.dll for the tests under Wine: records every window attribute written, one line each, in
// the file named by TANDRELL_DWM_LOG ("<window> <attribute> <value>", hexadecimal window and value).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __declspec(dllexport) HRESULT WINAPI
    DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID data, DWORD size) {
    const char* path = std::getenv("TANDRELL_DWM_LOG");
    if (path == nullptr || *path == '\0') {
        return S_OK;
    }
    unsigned value = 0;
    if (data != nullptr && size == sizeof(value)) {
        std::memcpy(&value, data, sizeof(value));
    }
    if (std::FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%llx %lu 0x%08x%s\n",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(window)),
                     static_cast<unsigned long>(attribute), value, size == sizeof(value) ? "" : " (size)");
        std::fclose(log);
    }
    return S_OK;
}
