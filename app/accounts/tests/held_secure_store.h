#pragma once

#include "platform/async/completion.h"
#include "platform/system/memory_secure_store.h"

#include <string>
#include <vector>

namespace tandrell::accounts::testkit {

// The memory store with a journal of what reached it and a gate the test holds. While held, every operation
// waits at the gate; release() lets the waiting ones through newest first, as a keyring that answers out of
// order would, so only a caller that waits for each operation before the next keeps its order.
class HeldSecureStore : public platform::system::MemorySecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        QCoro::Task<void> gate = pass();
        co_await gate;
        journal.push_back("read " + key.toStdString());
        QCoro::Task<std::optional<QString>> reading = MemorySecureStore::read(key);
        std::optional<QString> value = co_await reading;
        co_return value;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        QCoro::Task<void> gate = pass();
        co_await gate;
        journal.push_back("write " + key.toStdString() + "=" + value.toStdString());
        QCoro::Task<void> writing = MemorySecureStore::write(key, value);
        co_await writing;
    }
    QCoro::Task<void> remove(QString key) override {
        QCoro::Task<void> gate = pass();
        co_await gate;
        journal.push_back("remove " + key.toStdString());
        QCoro::Task<void> removing = MemorySecureStore::remove(key);
        co_await removing;
    }

    void hold() { held_ = true; }
    void release() {
        held_ = false;
        std::vector<platform::async::Completion<>> waiting;
        waiting.swap(waiting_);
        for (auto gate = waiting.rbegin(); gate != waiting.rend(); ++gate) {
            gate->succeed();
        }
    }
    // Operations waiting at the gate now.
    int held() const { return static_cast<int>(waiting_.size()); }

    std::vector<std::string> journal;

private:
    QCoro::Task<void> pass() {
        if (!held_) {
            co_return;
        }
        platform::async::Completion<> gate;
        waiting_.push_back(gate);
        QCoro::Task<void> opened = gate.wait();
        co_await opened;
    }

    bool held_ = false;
    std::vector<platform::async::Completion<>> waiting_;
};

}  // namespace tandrell::accounts::testkit
