/*
 * Plays a script line by line as the application side and logs what comes back. load keeps the
 * lines that hold commands, and advance runs them until one has to wait. A sent message sets
 * waiting_ until its reply calls answered, and a frame command sets waitingFrame_ until onFrame;
 * both then resume advance. Errors in a line are thrown by run, logged with the line's number, and
 * the script goes on with the next line.
 */
#include "script_runner.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ue/channels/method_channel.h"
#include "ue/channels/standard_message_codec.h"
#include "ue/channels/standard_method_codec.h"
#include "value_text.h"

namespace ue::stub {
namespace {

// Returns the next run of characters other than space and tab and leaves pos just behind it; at
// the end of the text it returns an empty string, which callers test for. In "call a.b get" with
// pos 4 it returns "a.b" and sets pos to 8.
std::string word(const std::string& text, size_t* pos) {
    while (*pos < text.size() && (text[*pos] == ' ' || text[*pos] == '\t')) ++*pos;
    size_t start = *pos;
    while (*pos < text.size() && text[*pos] != ' ' && text[*pos] != '\t') ++*pos;
    return text.substr(start, *pos - start);
}

bool atEnd(const std::string& text, size_t pos) {
    return text.find_first_not_of(" \t\r", pos) == std::string::npos;
}

// Null means that no value was written, which differs from a written null. The value must fill the
// rest of the line. Columns count from the command's first character, since load has cut the
// indentation.
std::unique_ptr<EncodableValue> optionalValue(const std::string& text, size_t* pos) {
    if (atEnd(text, *pos)) {
        return nullptr;
    }
    auto value = std::make_unique<EncodableValue>(parseValue(text, pos));
    if (!atEnd(text, *pos)) {
        throw std::runtime_error("unexpected text after the value at column " + std::to_string(*pos + 1));
    }
    return value;
}

// The codec calls one of the three callbacks, each of which fills text. Bytes that are no valid
// envelope are shown in hex, so a malformed answer still appears in the log.
std::string envelopeText(const uint8_t* data, size_t size) {
    std::string text;
    MethodResultFunctions result(
        [&text](const EncodableValue* value) {
            text = "success " + formatValue(value ? *value : EncodableValue());
        },
        [&text](const std::string& code, const std::optional<std::string>& message,
                const EncodableValue* details) {
            text = "error " + formatValue(EncodableValue(code)) + " " +
                   (message ? formatValue(EncodableValue(*message)) : "null") + " " +
                   formatValue(details ? *details : EncodableValue());
        },
        [&text] { text = "notImplemented"; });
    try {
        StandardMethodCodec::instance().decodeAndProcessResponseEnvelope(data, size, &result);
    } catch (const DecodeError&) {
        text = "bytes " + toHex(data, size);
    }
    return text;
}

}  // namespace

ScriptRunner::ScriptRunner(UeMessengerRef appSide, StubLog& log, ScriptActions actions)
    : messenger_(appSide), log_(log), actions_(std::move(actions)) {}

void ScriptRunner::load(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        // Numbered 0 because no line is at fault. lines_ stays empty, so advance never logs "done"
        // for a script that could not be read.
        log_.line("script error 0: cannot read " + path);
        return;
    }
    std::string text;
    // Blank lines and comments are counted although they are not kept, so a command on the third
    // line of the file is reported as 3.
    for (int number = 1; std::getline(in, text); ++number) {
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos || text[first] == '#')
            continue;
        lines_.push_back({number, text.substr(first)});
    }
}

void ScriptRunner::advance() {
    while (!waiting_ && !waitingFrame_ && next_ < lines_.size()) {
        const Line& line = lines_[next_++];
        try {
            // A reply must not arrive inside run: answered would clear waiting_ and this
            // assignment would then set it for good. The task queue ensures that by running
            // replies later. When run throws, waiting_ keeps its false and the loop continues.
            waiting_ = run(line);
        } catch (const std::exception& error) {
            log_.line("script error " + std::to_string(line.number) + ": " + error.what());
        }
    }
    // The end is reached only after the last command's reply or frame has come, and finished_
    // keeps "done" to a single line.
    if (!waiting_ && !waitingFrame_ && next_ >= lines_.size() && !lines_.empty() && !finished_) {
        finished_ = true;
        log_.line("done");
    }
}

void ScriptRunner::answered() {
    waiting_ = false;
    advance();
}

void ScriptRunner::onFrame() {
    if (waitingFrame_) {
        waitingFrame_ = false;
        advance();
    }
}

void ScriptRunner::listenTo(const std::string& channel) {
    messenger_.setMessageHandler(
        channel, [this, channel](const uint8_t* data, size_t size, BinaryReply reply) {
            // Answered before logging, with nothing in it, so the sender's pending reply is
            // released whatever the event holds.
            reply(nullptr, 0);
            log_.line("event " + channel + " " +
                      (size == 0 ? std::string("endOfStream") : envelopeText(data, size)));
        });
}

bool ScriptRunner::run(const Line& line) {
    size_t pos = 0;
    std::string command = word(line.text, &pos);
    if (command == "frame") {
        // Passes at once when a frame was already drawn. Otherwise the loop in advance stops on
        // waitingFrame_, which is why this returns false.
        waitingFrame_ = !(actions_.hasFrame && actions_.hasFrame());
        return false;
    }
    if (command == "arguments") {
        EncodableList list;
        if (actions_.arguments) {
            for (const std::string& argument : actions_.arguments()) list.emplace_back(argument);
        }
        log_.line("arguments " + formatValue(EncodableValue(std::move(list))));
        return false;
    }
    if (command == "print") {
        // The rest of the line on the standard output, where the application writes its diagnostics.
        const size_t start = line.text.find_first_not_of(" \t", pos);
        const std::string text = start == std::string::npos ? std::string() : line.text.substr(start);
        std::fprintf(stdout, "%s\n", text.c_str());
        // Flushed at once, as redirected output would otherwise be held back in the buffer.
        std::fflush(stdout);
        return false;
    }
    if (command == "close") {
        if (!actions_.close)
            throw std::runtime_error("close needs a window");
        actions_.close();
        return false;
    }
    if (command == "quit") {
        if (!actions_.quit)
            throw std::runtime_error("quit needs a message loop");
        // "quit" gives 0 and "quit 3" gives 3; text that is no number makes stoi throw and ends up
        // as a script error.
        actions_.quit(atEnd(line.text, pos) ? 0 : std::stoi(word(line.text, &pos)));
        return false;
    }
    // Every command from here on takes a channel first, so an unknown command standing alone is
    // reported as a missing channel name.
    std::string channel = word(line.text, &pos);
    if (channel.empty()) {
        throw std::runtime_error("missing channel name");
    }
    auto logReply = [this, channel](const uint8_t* data, size_t size) {
        log_.line("reply " + channel + " " + envelopeText(data, size));
        answered();
    };
    if (command == "call" || command == "listen" || command == "cancel") {
        // For listen and cancel the command word is itself the method name; only call reads one
        // from the line.
        std::string method = command == "call" ? word(line.text, &pos) : command;
        if (method.empty())
            throw std::runtime_error("missing method name");
        std::unique_ptr<EncodableValue> arguments = optionalValue(line.text, &pos);
        // Registered after the arguments have parsed, so a bad line leaves no handler behind, and
        // before the call is sent, so the first event is not missed.
        if (command == "listen")
            listenTo(channel);
        std::vector<uint8_t> bytes =
            StandardMethodCodec::instance().encodeMethodCall(MethodCall(method, std::move(arguments)));
        messenger_.send(channel, bytes.data(), bytes.size(), logReply);
        return true;
    }
    std::vector<uint8_t> bytes;
    if (command == "send") {
        std::unique_ptr<EncodableValue> value = optionalValue(line.text, &pos);
        bytes = StandardMessageCodec::instance().encodeMessage(value ? *value : EncodableValue());
    } else if (command == "raw") {
        bytes = fromHex(line.text.substr(pos));
    } else {
        throw std::runtime_error("unknown command " + command);
    }
    // These replies carry no method envelope, so they are logged as plain hex; an empty one means
    // that no handler took the message.
    messenger_.send(channel, bytes.data(), bytes.size(), [this, channel](const uint8_t* data, size_t size) {
        log_.line("reply " + channel + " " +
                  (size == 0 ? std::string("notImplemented") : "bytes " + toHex(data, size)));
        answered();
    });
    return true;
}

}  // namespace ue::stub
