#pragma once

#include "chat/engine/chat_clock.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tandrell::chat::testkit {

// Time that moves only when the test says so; due timers fire in time order, and the event loop runs after
// each so that what they started has gone as far as it can.
class ManualClock : public ChatClock {
public:
    std::chrono::milliseconds now() const override { return now_; }

    std::unique_ptr<Timer> start(std::chrono::milliseconds interval, bool repeating,
                                 std::function<void()> fire) override {
        auto entry =
            std::make_shared<Entry>(Entry{now_ + interval, interval, repeating, std::move(fire), serial_++});
        entries_.push_back(entry);
        return std::make_unique<Handle>(entry);
    }

    void advance(std::chrono::milliseconds by) {
        const auto target = now_ + by;
        for (;;) {
            std::erase_if(entries_, [](const std::weak_ptr<Entry>& e) { return e.expired(); });
            std::shared_ptr<Entry> next;
            for (const auto& weak : entries_) {
                auto entry = weak.lock();
                if (entry && entry->due <= target &&
                    (!next || entry->due < next->due ||
                     (entry->due == next->due && entry->serial < next->serial))) {
                    next = entry;
                }
            }
            if (!next) {
                break;
            }
            now_ = next->due;
            std::function<void()> fire = next->fire;  // the callback may drop its own timer
            if (next->repeating) {
                next->due += next->interval;
            } else {
                next->due = std::chrono::milliseconds::max();
            }
            fire();
            drain();
        }
        now_ = target;
        drain();
    }

    static void drain() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool repeating;
        std::function<void()> fire;
        std::uint64_t serial;
    };
    class Handle : public Timer {
    public:
        explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}

    private:
        std::shared_ptr<Entry> entry_;  // the clock holds it weakly: gone with the handle
    };

    std::chrono::milliseconds now_{1'700'000'000'000};
    std::uint64_t serial_ = 0;
    std::vector<std::weak_ptr<Entry>> entries_;
};

}  // namespace tandrell::chat::testkit
