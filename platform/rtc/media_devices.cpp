/*
 * Builds media tracks for a microphone, a desktop source or synthetic test media. Each is
 * described by GStreamer pipeline text stored in a TrackSource, which verifyCapture can parse into
 * a bin. Desktop tracks first reconcile the requested rate and the source's size, then pin both in
 * the text's caps.
 */
#include "platform/rtc/media_devices.h"

#include "platform/rtc/desktop_source_enumerator.h"

#include <QtGlobal>

#include <algorithm>

namespace platform::rtc {

namespace {

// Clears the lowest bit and keeps at least 2: 1367 becomes 1366, and 0 or 1 becomes 2. Formats
// with 4:2:0 chroma, such as VP8, halve both dimensions.
int even(int value) {
    return std::max(2, value & ~1);
}

QString videoTail(QSize size, int framerate) {
    return QStringLiteral(
               " ! videoconvert ! videoscale ! videorate ! capsfilter "
               "caps=\"video/x-raw,width=%1,height=%2,framerate=%3/1\"")
        .arg(size.width())
        .arg(size.height())
        .arg(framerate);
}

QString desktopSourceElement(const DesktopSource& source) {
#if defined(Q_OS_WIN)
    if (source.type == DesktopSource::Type::Window) {
        return QStringLiteral("d3d11screencapturesrc window-handle=%1 show-cursor=true").arg(source.windowId);
    }
    // The part after the colon is the monitor index, so "screen:2" gives 2.
    return QStringLiteral("d3d11screencapturesrc monitor-index=%1 show-cursor=true")
        .arg(source.id.section(QLatin1Char(':'), 1));
#else
    const QString display = qEnvironmentVariable("DISPLAY");
    QString element = QStringLiteral("ximagesrc use-damage=false show-pointer=true");
    if (!display.isEmpty()) {
        element += QStringLiteral(" display-name=%1").arg(display);
    }
    if (source.type == DesktopSource::Type::Window) {
        return element + QStringLiteral(" xid=%1").arg(source.windowId);
    }
    const QRect g = source.geometry;
    // The end coordinates are inclusive, hence the minus one: a 1920x1080 monitor at 1920,0 gives
    // startx 1920, endx 3839 and endy 1079.
    return element + QStringLiteral(" startx=%1 starty=%2 endx=%3 endy=%4")
                         .arg(g.x())
                         .arg(g.y())
                         .arg(g.x() + g.width() - 1)
                         .arg(g.y() + g.height() - 1);
#endif
}

}  // namespace

// Starts from the requested rate, or 30 when none is set, then applies the maximum and last the
// minimum, so the minimum wins a conflict: no request, maximum 15 and minimum 20 give 20. The
// result is at least 1.
int MediaDevices::captureFrameRate(const VideoConstraints& c) {
    int rate = c.frameRate > 0 ? c.frameRate : 30;
    if (c.maxFrameRate > 0) {
        rate = std::min(rate, c.maxFrameRate);
    }
    return std::max(rate, std::max(1, c.minFrameRate));
}

MediaTrackPtr MediaDevices::microphone(bool echoCancellation) {
#if defined(Q_OS_WIN)
    const QString element = QStringLiteral("wasapisrc low-latency=true");
#else
    const QString element = QStringLiteral("pulsesrc");
#endif
    return std::make_shared<MediaTrack>(
        TrackSource{MediaKind::Audio, QStringLiteral("microphone"), element, {}, 0, echoCancellation});
}

MediaTrackPtr MediaDevices::desktop(const DesktopSource& source, const VideoConstraints& constraints) {
#if !defined(Q_OS_WIN)
    // Must come before the capture element runs, since a window closing under it raises X errors.
    DesktopSourceEnumerator::tolerateDisplayErrors();
#endif
    const int rate = captureFrameRate(constraints);
    QSize size(even(source.geometry.width()), even(source.geometry.height()));
    // Unusable geometry is replaced as a whole, not per side: 200x10 with minimums of 640x360
    // gives 640x360. Unset minimums end at 16x16.
    if (size.width() < 16 || size.height() < 16) {
        size = QSize(std::max(16, even(constraints.minWidth)), std::max(16, even(constraints.minHeight)));
    }
    const QString description = desktopSourceElement(source) +
                                QStringLiteral(" ! video/x-raw,framerate=%1/1").arg(rate) +
                                videoTail(size, rate);
    TrackSource track{MediaKind::Video, source.name, description, size, rate, false};
    // Only windows carry an id, so verifyCapture's check that the window exists is skipped for
    // screens, where it stays 0.
    if (source.type == DesktopSource::Type::Window) {
        track.windowId = source.windowId;
    }
    return std::make_shared<MediaTrack>(std::move(track));
}

MediaTrackPtr MediaDevices::testTone(double frequency, double volume, bool echoCancellation) {
    // A live source produces samples at real-time pace, as a device would. arg() formats numbers
    // in the C locale, so a volume of 0.5 keeps its point whatever the user's language.
    const QString description =
        QStringLiteral("audiotestsrc is-live=true wave=sine freq=%1 volume=%2").arg(frequency).arg(volume);
    return std::make_shared<MediaTrack>(TrackSource{
        MediaKind::Audio, QStringLiteral("tone %1 Hz").arg(frequency), description, {}, 0, echoCancellation});
}

MediaTrackPtr MediaDevices::testPattern(QSize size, int framerate, const QString& pattern) {
    // The pattern is filled in before the caps text is joined on, so its content cannot shift the
    // size and rate placeholders. Unlike desktop(), the size is used as given, without rounding to
    // even.
    const QString description =
        QStringLiteral("videotestsrc is-live=true pattern=%1").arg(pattern) +
        QStringLiteral(" ! capsfilter caps=\"video/x-raw,width=%1,height=%2,framerate=%3/1\"")
            .arg(size.width())
            .arg(size.height())
            .arg(framerate);
    return std::make_shared<MediaTrack>(
        TrackSource{MediaKind::Video, QStringLiteral("test pattern"), description, size, framerate, false});
}

}  // namespace platform::rtc
