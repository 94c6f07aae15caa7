#pragma once

#include <QtCore/QStringList>

namespace platform::system {

// Where a library loaded on first use is found: the entry point `symbol` of a program that links the code
// itself, else of the first of `candidates` (paths relative to the folder of the library or program that
// holds `anchor`, a function of the caller's own) that loads. Each is loaded by its absolute path, so that
// neither the current folder nor a search path can supply it, and kept for the rest of the process. Null when
// none has it.
void* siblingModuleSymbol(const void* anchor, const QStringList& candidates, const char* symbol);

}  // namespace platform::system
