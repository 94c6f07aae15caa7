#pragma once

#include "platform/async/completion.h"

#include <QCoro/QCoroTask>

#include <optional>
#include <utility>

namespace platform::async {

// Operations that run strictly one after another, in the order they asked for their turn. A turn ends when
// its `Turn` goes away, however the operation ended, so a failed operation never blocks the ones behind it.
// The chain may go away while turns wait: they still pass on in order. Used from one thread.
class SerialChain {
public:
    class Turn {
    public:
        explicit Turn(Completion<> ended) : ended_(std::move(ended)) {}
        Turn(Turn&& other) noexcept : ended_(std::exchange(other.ended_, std::nullopt)) {}
        Turn& operator=(Turn&&) = delete;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() {
            if (ended_) {
                ended_->succeed();
            }
        }

    private:
        std::optional<Completion<>> ended_;
    };

    SerialChain() { tail_.succeed(); }

    // Resumes once every turn taken before this one has ended.
    QCoro::Task<Turn> take() {
        Completion<> mine;
        Completion<> previous = std::exchange(tail_, mine);
        return waitBehind(std::move(previous), std::move(mine));
    }

    // True when no turn is taken.
    bool idle() const { return tail_.settled(); }

private:
    static QCoro::Task<Turn> waitBehind(Completion<> previous, Completion<> mine) {
        // Made before the wait: a turn whose waiter is dropped still lets the next one go.
        Turn turn(std::move(mine));
        QCoro::Task<void> waiting = previous.wait();
        co_await waiting;
        co_return std::move(turn);
    }

    Completion<> tail_;
};

}  // namespace platform::async
