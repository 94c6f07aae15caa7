// A capture either delivers media or fails clearly, before any connection carries it.
#include "platform/rtc/media_devices.h"
#include "rtc_test_support.h"

#include <gtest/gtest.h>

namespace platform::rtc {
namespace {

using namespace testkit;

// Keeps the case where nothing arrives from waiting out the default limit.
constexpr std::chrono::milliseconds kShortLimit{300};

// Makes a track straight from a pipeline description, which lets a test name an element that does
// not exist or cannot deliver.
MediaTrackPtr trackOf(MediaKind kind, const char* description) {
    return std::make_shared<MediaTrack>(
        TrackSource{kind, QStringLiteral("test source"), QString::fromLatin1(description)});
}

TEST(CaptureCheck, WorkingSourcesPass) {
    EXPECT_NO_THROW(await(MediaDevices::verifyCapture(MediaDevices::testTone(440))));
    EXPECT_NO_THROW(await(MediaDevices::verifyCapture(MediaDevices::testPattern({320, 240}, 15))));
    EXPECT_NO_THROW(await(MediaDevices::verifyCapture(MediaDevices::testTone(440, 0.3, true))));
}

// The cases break at different points: creating the element, opening its display and waiting for
// media. The message must contain both the reason and the track's label, so that a user can tell
// which source failed.
TEST(CaptureCheck, BrokenSourcesFailWithTheReason) {
    struct Case {
        const char* what;
        MediaTrackPtr track;
        const char* reason;
    } cases[] = {
        {"no such element", trackOf(MediaKind::Video, "nosuchcapturesrc"), "nosuchcapturesrc"},
        {"no X server there", trackOf(MediaKind::Video, "ximagesrc display-name=:987"), "display"},
        {"nothing ever arrives", trackOf(MediaKind::Audio, "appsrc is-live=true format=time"),
         "no media arrived"},
    };
    for (const auto& c : cases) {
        try {
            await(MediaDevices::verifyCapture(c.track, kShortLimit));
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": passed";
        } catch (const RtcError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find("test source"), std::string::npos) << e.what();
        }
    }
    // The same kind of tone passes in the test above, so the refusal here comes from the track
    // having been stopped.
    auto stopped = MediaDevices::testTone(440);
    stopped->stop();
    EXPECT_THROW(await(MediaDevices::verifyCapture(stopped)), RtcError);
}

}  // namespace
}  // namespace platform::rtc
