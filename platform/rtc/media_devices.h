#pragma once

// Local capture: microphone, desktop and test sources, as tracks a sender can carry.

#include "platform/rtc/desktop_source.h"
#include "platform/rtc/media_track.h"

#include <QCoroTask>

#include <chrono>

namespace platform::rtc {

struct VideoConstraints {
    int minWidth = 0;
    int minHeight = 0;
    int minFrameRate = 0;
    int maxFrameRate = 0;
    int frameRate = 30;
};

class MediaDevices {
public:
    static constexpr std::chrono::milliseconds kCaptureCheckLimit{5000};

    // The default microphone; its capture runs through the echo canceller.
    static MediaTrackPtr microphone(bool echoCancellation = true);
    // A screen or a window of the desktop.
    static MediaTrackPtr desktop(const DesktopSource& source, const VideoConstraints& constraints = {});
    // A sine tone, a stand-in for the microphone where there is none.
    static MediaTrackPtr testTone(double frequency, double volume = 0.3, bool echoCancellation = false);
    // A moving test pattern, a stand-in for the desktop: videotestsrc's pattern, optionally followed by more
    // of its properties ("zone-plate kx2=20 ky2=20 kt=1").
    static MediaTrackPtr testPattern(QSize size, int framerate,
                                     const QString& pattern = QStringLiteral("ball"));

    // Runs the track's source once, on its own, until its first frame or sample: fails with
    // RtcError when the device refuses, the window is gone or nothing arrives within the limit.
    static QCoro::Task<> verifyCapture(MediaTrackPtr track,
                                       std::chrono::milliseconds limit = kCaptureCheckLimit);

    // The frame rate a capture runs at under the constraints.
    static int captureFrameRate(const VideoConstraints& constraints);
};

}  // namespace platform::rtc
