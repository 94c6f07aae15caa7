// Tearing connections down at awkward moments: nothing hangs, nothing crashes, waiters are told.
#include "platform/rtc/media_devices.h"
#include "platform/rtc/peer_connection.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

// An exception_ptr can only be inspected by rethrowing it. No error, which is also how a pending
// outcome looks, and an error of another type both give false, so callers wait for done first.
template <class T>
bool failedWithRtcError(const Outcome<T>& outcome) {
    if (!outcome.error) {
        return false;
    }
    try {
        std::rethrow_exception(outcome.error);
    } catch (const RtcError&) {
        return true;
    } catch (...) {
        return false;
    }
}

TEST(Teardown, CloseWhileAnOfferIsBeingCreatedFailsTheOffer) {
    PeerConnection a(loopbackConfiguration());
    a.addTrack(MediaDevices::testTone(440));
    a.addTrack(MediaDevices::testPattern({320, 240}, 15));
    // Started rather than awaited, so the test gets control back and can close the connection
    // while the offer is pending.
    auto offer = start(a.createOffer());
    a.close();
    ASSERT_TRUE(waitUntil([&] { return offer->done; }));
    EXPECT_TRUE(failedWithRtcError(*offer));
    EXPECT_EQ(a.signalingState(), SignalingState::Closed);
    EXPECT_EQ(a.connectionState(), PeerConnectionState::Closed);
    // Closing is final: later calls fail as well, createOffer through its awaited task and
    // addTrack directly.
    EXPECT_THROW(await(a.createOffer()), RtcError);
    EXPECT_THROW(a.addTrack(MediaDevices::testTone(440)), RtcError);
}

TEST(Teardown, DestroyingAConnectionMidNegotiationFailsWhatItWasDoing) {
    PeerConnection a(loopbackConfiguration());
    // Held by pointer so that it can be destroyed in mid-test while its peer lives on.
    auto b = std::make_unique<PeerConnection>(loopbackConfiguration());
    a.addTrack(MediaDevices::testTone(440));
    b->addTrack(MediaDevices::testTone(880));
    SessionDescription offer = await(a.createOffer());
    await(a.setLocalDescription(offer));
    // Negotiation goes just far enough for b to have an offer to answer.
    await(b->setRemoteDescription(offer));
    // The answer is being made on webrtcbin's thread when its connection goes away.
    auto answer = start(b->createAnswer());
    auto stats = start(b->getStats());
    b.reset();
    // The outcomes are held outside the connection, so they can still be read after it is gone.
    ASSERT_TRUE(waitUntil([&] { return answer->done && stats->done; }));
    EXPECT_TRUE(failedWithRtcError(*answer));
    EXPECT_TRUE(failedWithRtcError(*stats));
}

TEST(Teardown, ClosingFromAStateChangeHandlerDoesNotDeadlock) {
    PeerConnection a(loopbackConfiguration());
    PeerConnection b(loopbackConfiguration());
    trickle(a, b);
    a.addTrack(MediaDevices::testTone(440));
    QObject::connect(&a, &PeerConnection::connectionStateChanged, &a, [&](PeerConnectionState s) {
        if (s == PeerConnectionState::Connected) {
            // Runs inside the connection's own signal emission, so close() is entered while its
            // caller is still on the stack.
            a.close();
        }
    });
    await(negotiate(a, b));
    // Only the Connected branch closes a, so this also shows that the pair connected. A deadlock
    // would hang here rather than fail the check.
    EXPECT_TRUE(waitUntil([&] { return a.isClosed(); }));
}

TEST(Teardown, PendingRemoteDescriptionsFailWhenClosed) {
    PeerConnection a(loopbackConfiguration());
    PeerConnection b(loopbackConfiguration());
    a.addTrack(MediaDevices::testTone(440));
    SessionDescription offer = await(a.createOffer());
    std::vector<std::shared_ptr<Outcome<void>>> queued;
    // Started back to back without waiting, so that several descriptions are outstanding when b
    // closes.
    for (int i = 0; i < 3; ++i) {
        queued.push_back(start(b.setRemoteDescription(offer)));
    }
    b.close();
    ASSERT_TRUE(waitUntil(
        [&] { return std::all_of(queued.begin(), queued.end(), [](const auto& o) { return o->done; }); }));
    for (const auto& o : queued) {
        EXPECT_TRUE(failedWithRtcError(*o));
    }
}

}  // namespace
}  // namespace platform::rtc
