/*
 * Carries messages and their answers between the two sides of an engine. Both directions go
 * through the task queue, so no handler or reply runs inside the call that caused it. send files
 * the reply under a fresh id and posts deliver, which looks up the receiver's handler; respond
 * finds the id again and posts the reply. mutex_ guards ids and pending replies, each side's own
 * mutex guards its handlers, and neither is held while a callback runs.
 */
#include "messaging.h"

namespace ue::engine {
namespace {

// The handle is the id itself cast to a pointer and is never dereferenced here, so a stale one is
// merely an id that pending_ no longer holds.
const UeMessageResponseHandle* toHandle(uint64_t id) {
    return reinterpret_cast<const UeMessageResponseHandle*>(static_cast<uintptr_t>(id));
}

uint64_t toId(const UeMessageResponseHandle* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

// Stopped messengers stay reachable here for the rest of the process (see UeMessenger).
void retire(UeMessenger* side) {
    static std::mutex mutex;
    static auto* retired = new std::vector<UeMessenger*>;
    std::lock_guard<std::mutex> lock(mutex);
    retired->push_back(side);
}

}  // namespace

Messaging::Messaging(TaskQueue& queue) : queue_(queue), host_(new UeMessenger), app_(new UeMessenger) {
    host_->owner = this;
    app_->owner = this;
    host_->peer = app_;
    app_->peer = host_;
}

Messaging::~Messaging() {
    stop();
    retire(host_);
    retire(app_);
}

bool Messaging::send(UeMessenger* from, const char* channel, const uint8_t* data, size_t size,
                     UeBinaryReply reply, void* user) {
    if (channel == nullptr || (data == nullptr && size != 0)) {
        return false;
    }
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        // Filed before the task is posted: the main thread may deliver and answer before send
        // returns.
        pending_[id] = Pending{reply, user};
    }
    std::vector<uint8_t> bytes(data, data + size);
    queue_.post([this, to = from->peer, name = std::string(channel), bytes = std::move(bytes), id] {
        deliver(to, name, bytes, id);
    });
    return true;
}

void Messaging::deliver(UeMessenger* to, const std::string& channel, const std::vector<uint8_t>& bytes,
                        uint64_t id) {
    UeMessageCallback callback = nullptr;
    void* user = nullptr;
    std::function<void(UeMessenger*, const UeMessage&)> fallback;
    {
        std::lock_guard<std::mutex> lock(to->mutex);
        auto found = to->handlers.find(channel);
        if (found != to->handlers.end()) {
            callback = found->second.first;
            user = found->second.second;
        } else {
            fallback = to->fallback;
        }
    }
    UeMessage message{sizeof(UeMessage), channel.c_str(), bytes.empty() ? nullptr : bytes.data(),
                      bytes.size(), toHandle(id)};
    if (callback) {
        callback(to, &message, user);
    } else if (fallback) {
        fallback(to, message);
    } else {
        // Nobody takes the message: an empty answer still removes the pending entry and runs the
        // sender's reply.
        respond(toHandle(id), nullptr, 0);
    }
}

bool Messaging::respond(const UeMessageResponseHandle* handle, const uint8_t* data, size_t size) {
    if (data == nullptr && size != 0) {
        return false;
    }
    Pending pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = pending_.find(toId(handle));
        if (found == pending_.end()) {
            return false;
        }
        pending = found->second;
        // Erased on the first answer, so a second one for the same handle returns false.
        pending_.erase(found);
    }
    if (pending.reply) {
        std::vector<uint8_t> bytes(data, data + size);
        queue_.post([pending, bytes = std::move(bytes)] {
            pending.reply(bytes.empty() ? nullptr : bytes.data(), bytes.size(), pending.user);
        });
    }
    return true;
}

void Messaging::stop() {
    for (UeMessenger* side : {host_, app_}) {
        std::lock_guard<std::mutex> lock(side->mutex);
        side->owner = nullptr;
        side->handlers.clear();
        side->fallback = nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

}  // namespace ue::engine
