/*
 * Answers the voice-player interface without sound: the position moves only when a test calls
 * moveTo(), and the end comes only with finish(). The test owns a Script that sets how open() and
 * play() behave and gathers the requests made. The player holds a reference to it, so the script
 * must outlive the player.
 */
#pragma once

#include "chat/screens/voice/voice_player.h"

#include <QtCore/QUrl>

#include <chrono>
#include <vector>

namespace tandrell::chat::screens::testkit {

using namespace std::chrono_literals;

// A player that drops as many play requests as it is told to.
class ScriptedPlayer : public VoicePlayer {
public:
    struct Script {
        int dropPlays = 0;
        bool failOpen = false;
        std::chrono::milliseconds duration = 3'000ms;
        int plays = 0;
        int pauses = 0;
        std::vector<std::chrono::milliseconds> seeks;
        QUrl opened;
        // With several players on one script this is the last one made, and it becomes null when
        // any of them is destroyed.
        ScriptedPlayer* current = nullptr;
    };
    explicit ScriptedPlayer(Script& script) : script_(script) { script_.current = this; }
    ~ScriptedPlayer() override { script_.current = nullptr; }

    QCoro::Task<void> open(QUrl source) override {
        script_.opened = source;
        // Thrown inside a coroutine, the error reaches whoever awaits the task.
        if (script_.failOpen)
            throw VoicePlayerError("cannot open");
        processing_ = Processing::ready;
        co_return;
    }
    void play() override {
        ++script_.plays;
        // A dropped request is counted but changes no state and sends no signal. With dropPlays at
        // 2, the third play() is the first to start.
        if (script_.dropPlays > 0) {
            --script_.dropPlays;
            return;
        }
        playing_ = true;
        Q_EMIT stateChanged(true, processing_);
    }
    void pause() override {
        ++script_.pauses;
        playing_ = false;
        Q_EMIT stateChanged(false, processing_);
    }
    // Only recorded: no position signal follows until the test sends one.
    void seek(std::chrono::milliseconds position) override { script_.seeks.push_back(position); }
    void stop() override { playing_ = false; }
    bool playing() const override { return playing_; }
    Processing processing() const override { return processing_; }
    std::chrono::milliseconds duration() const override { return script_.failOpen ? 0ms : script_.duration; }

    void finish() {
        processing_ = Processing::completed;
        Q_EMIT stateChanged(playing_, processing_);
    }
    void moveTo(std::chrono::milliseconds position) { Q_EMIT positionChanged(position); }

private:
    Script& script_;
    bool playing_ = false;
    Processing processing_ = Processing::idle;
};

}  // namespace tandrell::chat::screens::testkit
