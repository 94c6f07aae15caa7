// Small helpers of the host's tests under Wine: environment, temporary folders, log files, message pumping.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace tandrell::win32::testkit {

// Generous; every wait ends as soon as its condition holds.
constexpr DWORD kWaitLimitMs = 60000;

void SetEnv(const char* name, const std::string& value);
// A fresh, empty folder under the temporary directory, with a trailing backslash.
std::string MakeTempFolder(const std::string& prefix);
void RemoveFolder(const std::string& folder);
// The folder of this program, with a trailing backslash.
std::string ProgramFolder();
// The lines of a text file (none when it does not exist), without line ends.
std::vector<std::string> ReadLines(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
// Dispatches this thread's messages until done() holds; false when the limit passed first.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = kWaitLimitMs);

// The frame writes recorded by the stand-in dwmapi.dll for `window` (all windows when null): "attr value".
std::vector<std::string> FrameWrites(const std::string& dwmLog, HWND window = nullptr);
// The five writes of a dark or light frame, in the same notation.
std::vector<std::string> ExpectedFrameWrites(bool dark);

}  // namespace tandrell::win32::testkit
