#pragma once

#include <QtCore/QString>

#include <memory>
#include <optional>

namespace tandrell::chat::screens {

// The colouring library running in a script engine of its own. The engine lives in a library of its own,
// loaded by the first code block that needs it, so that starting the program does not load the script
// engine. Made, used and destroyed on one thread; `interrupt` from any thread.
class HighlightScript {
public:
    virtual ~HighlightScript() = default;

    // Evaluates the library at `path` and warms it up; false when it cannot be read or does not load.
    virtual bool load(const QString& path) = 0;
    // The library's markup for `code` in `language` (its name or alias); none for an unknown language, an
    // interrupted run or a failure.
    virtual std::optional<QString> colour(const QString& language, const QString& code) = 0;
    // Stops the run under way as soon as the engine looks; every later run ends at once.
    virtual void interrupt() = 0;
};

// The name of the engine library's one export: `HighlightScript* (*)()`, a new engine the caller owns.
inline constexpr const char* kHighlightScriptEntry = "tandrell_highlight_script_create";

// A new engine from the engine library beside the library that holds this code (the application library
// in "data", or a program that links the chat screens itself, whose "data" folder holds it); null when
// the engine library cannot be loaded.
std::unique_ptr<HighlightScript> loadHighlightScript();

}  // namespace tandrell::chat::screens
