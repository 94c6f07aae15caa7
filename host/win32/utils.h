// Process set-up of the host: console for diagnostics, command-line arguments, UTF-16 to UTF-8.
#pragma once

#include <string>
#include <vector>

namespace tandrell::win32 {

// Attaches to the starting shell's console; without one, opens a console only under a debugger. A standard
// stream that the starter redirected to a file or a pipe stays where it goes.
void AttachDiagnosticConsole();
// Gives the process a console of its own for standard output and standard error (those not redirected).
void OpenDebugConsole();
// The command-line arguments without the program path, as UTF-8; empty when the line does not split.
std::vector<std::string> ReadCommandLineArguments();
// Empty for a missing string and for text that is not valid UTF-16.
std::string ToUtf8(const wchar_t* utf16);

}  // namespace tandrell::win32
