// The two messengers of an engine (host side and application side) and the replies in flight between them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "task_queue.h"
#include "ue/embedding.h"

namespace ue::engine {

class Messaging;

}  // namespace ue::engine

// One side. Never freed: a handle stays safe to call after its engine stopped (it then does nothing), so that
// wrappers may unregister late.
struct UeMessenger {
    std::mutex mutex;
    ue::engine::Messaging* owner = nullptr;  // null once the engine stopped
    UeMessenger* peer = nullptr;
    std::map<std::string, std::pair<UeMessageCallback, void*>> handlers;
    // Sees messages for channels without a handler (the stub engine logs them); answers them itself.
    std::function<void(UeMessenger*, const UeMessage&)> fallback;
};

namespace ue::engine {

class Messaging {
public:
    explicit Messaging(TaskQueue& queue);
    ~Messaging();

    UeMessenger* hostSide() { return host_; }
    UeMessenger* appSide() { return app_; }

    // Called with from->mutex held.
    bool send(UeMessenger* from, const char* channel, const uint8_t* data, size_t size, UeBinaryReply reply,
              void* user);
    bool respond(const UeMessageResponseHandle* handle, const uint8_t* data, size_t size);
    // Both sides go inert; pending replies are dropped.
    void stop();

private:
    struct Pending {
        UeBinaryReply reply;
        void* user;
    };
    void deliver(UeMessenger* to, const std::string& channel, const std::vector<uint8_t>& bytes, uint64_t id);

    TaskQueue& queue_;
    UeMessenger* host_;
    UeMessenger* app_;
    std::mutex mutex_;
    uint64_t nextId_ = 1;
    std::map<uint64_t, Pending> pending_;
};

}  // namespace ue::engine
