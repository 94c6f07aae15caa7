// A running engine for the channel tests: the stub engine, or the Qt engine with the test application.
#pragma once

#include <functional>
#include <memory>

#include "ue/embedding.h"

namespace ue::testkit {

// Generous: the waits end on events, this only bounds a broken run.
constexpr int kWaitLimitMs = 10000;

class EngineBackend {
public:
    // Starts an engine and waits until its application side is ready.
    static std::unique_ptr<EngineBackend> start();
    virtual ~EngineBackend() = default;

    virtual UeEngineRef engine() = 0;
    virtual UeMessengerRef appSide() = 0;
    // Runs the main loop until done() holds; false when kWaitLimitMs passed first.
    virtual bool runUntil(const std::function<bool()>& done) = 0;
    // Runs one pass of queued work from inside a handler (a nested loop).
    virtual void runNested() = 0;
};

}  // namespace ue::testkit
