// Plays the application side of the stub engine from a script (format in ue/stub_engine.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "stub_log.h"
#include "ue/channels/binary_messenger.h"

namespace ue::stub {

struct ScriptActions {
    std::function<void()> close;
    std::function<void(int)> quit;
    std::function<bool()> hasFrame;
    // The entry-point arguments the application side was started with.
    std::function<std::vector<std::string>()> arguments;
};

class ScriptRunner {
public:
    ScriptRunner(UeMessengerRef appSide, StubLog& log, ScriptActions actions);

    // Reads the script; a missing file is logged and runs nothing.
    void load(const std::string& path);
    // Runs commands until one waits for an answer.
    void advance();
    void onFrame();

private:
    struct Line {
        int number;
        std::string text;
    };
    // Returns true when the command waits for something before the next one may run.
    bool run(const Line& line);
    void listenTo(const std::string& channel);
    void answered();

    BinaryMessenger messenger_;
    StubLog& log_;
    ScriptActions actions_;
    std::vector<Line> lines_;
    size_t next_ = 0;
    bool waiting_ = false;
    bool waitingFrame_ = false;
    bool finished_ = false;
};

}  // namespace ue::stub
