#pragma once

// Helpers for tests and benchmarks that run real peer connections in one process: awaiting tasks from a test
// body, waiting on conditions with a generous deadline, and wiring two connections to each other.

#include "platform/rtc/peer_connection.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace platform::rtc::testkit {

using tandrell::testkit::waitUntil;

template <class T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};
template <>
struct Outcome<void> {
    bool done = false;
    std::exception_ptr error;
};

template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Starts the task and returns its outcome holder; the task runs as the event loop turns.
template <class T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    drive(std::move(task), outcome);
    return outcome;
}

// Runs the task to its end and gives its value, rethrowing its failure.
template <class T>
T await(QCoro::Task<T> task) {
    auto outcome = start(std::move(task));
    if (!waitUntil([&] { return outcome->done; })) {
        throw std::runtime_error("task did not finish before the deadline");
    }
    if (outcome->error) {
        std::rethrow_exception(outcome->error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*outcome->value);
    }
}

// Loopback-only connections: ICE gathers 127.0.0.1 and nothing else.
inline RtcConfiguration loopbackConfiguration() {
    RtcConfiguration config;
    config.localAddresses = {QStringLiteral("127.0.0.1")};
    config.audioSink = QStringLiteral("fakeaudiosink");
    return config;
}

// Forwards each side's candidates to the other for as long as both live.
inline void trickle(PeerConnection& a, PeerConnection& b) {
    QObject::connect(&a, &PeerConnection::iceCandidate, &b,
                     [&b](const IceCandidate& c) { start(b.addIceCandidate(c)); });
    QObject::connect(&b, &PeerConnection::iceCandidate, &a,
                     [&a](const IceCandidate& c) { start(a.addIceCandidate(c)); });
}

// One offer/answer round with `offerer` offering.
inline QCoro::Task<> negotiate(PeerConnection& offerer, PeerConnection& answerer, OfferOptions options = {}) {
    SessionDescription offer = co_await offerer.createOffer(options);
    co_await offerer.setLocalDescription(offer);
    co_await answerer.setRemoteDescription(offer);
    SessionDescription answer = co_await answerer.createAnswer();
    co_await answerer.setLocalDescription(answer);
    co_await offerer.setRemoteDescription(answer);
}

inline bool connected(const PeerConnection& a, const PeerConnection& b) {
    return a.connectionState() == PeerConnectionState::Connected &&
           b.connectionState() == PeerConnectionState::Connected;
}

}  // namespace platform::rtc::testkit
