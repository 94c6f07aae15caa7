#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

namespace platform::async {

// The one lifetime rule for coroutines that run on an object (the toolkit's other rules: async.h).
//
// An object that starts coroutines on itself owns a `Lifetime`, declared as its last member so that it ends
// before any other member is destroyed. Each such coroutine takes `auto alive = lifetime_.token();` before
// its first co_await and, after every co_await that can outlive the object, returns at once when the owner is
// gone:
//
//     auto reply = co_await repository_.getClient();
//     if (alive.gone("getClient")) co_return;     // the owner was destroyed while we waited
//
// Nothing of the owner may be touched between the resumption and that check; catch blocks check too. A result
// that arrives for a gone owner is dropped with a debug line naming the step. A coroutine that must yield a
// value throws instead of returning: the owner's own closed error, or OwnerGone for owners without one. Pass
// the token (or copies of what is needed) to helpers instead of `this`. Tokens are cheap to copy and outlive
// their owner safely; all of this is used from one thread. The object a task ran on was destroyed before the
// task ended.
class OwnerGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LifetimeToken {
public:
    LifetimeToken() = default;

    // True while the owner lives.
    explicit operator bool() const { return !alive_.expired(); }
    // True when the owner is gone; then writes a debug line that the result of `step` was dropped.
    bool gone(std::string_view step) const;

private:
    friend class Lifetime;
    explicit LifetimeToken(std::weak_ptr<const bool> alive) : alive_(std::move(alive)) {}

    std::weak_ptr<const bool> alive_;
};

class Lifetime {
public:
    Lifetime() : alive_(std::make_shared<const bool>(true)) {}
    ~Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    LifetimeToken token() const { return LifetimeToken(alive_); }
    // Ends the lifetime early, e.g. first thing in an owner's destructor or at its disposal; tokens go dead.
    void end() { alive_.reset(); }
    bool ended() const { return alive_ == nullptr; }

private:
    std::shared_ptr<const bool> alive_;
};

}  // namespace platform::async
