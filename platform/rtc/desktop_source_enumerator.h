#pragma once

// Lists the screens and windows that can be captured, each with a thumbnail, for the source picker.

#include "platform/rtc/desktop_source.h"

#include <QSize>

#include <vector>

namespace platform::rtc {

class DesktopSourceEnumerator {
public:
    static constexpr QSize kThumbnailSize{320, 180};

    // Sources on the display named by DISPLAY (or the given one); empty when none can be opened.
    std::vector<DesktopSource> screens(QSize thumbnail = kThumbnailSize) const;
    std::vector<DesktopSource> windows(QSize thumbnail = kThumbnailSize) const;

    explicit DesktopSourceEnumerator(QString display = {}) : display_(std::move(display)) {}

    // Xlib's default error handler ends the process; a shared window that closes mid-capture
    // raises such errors inside the capture element. Called before any desktop capture starts.
    static void tolerateDisplayErrors();
    // Whether the native window still exists on the display.
    bool windowExists(quint64 windowId) const;

private:
    QString display_;
};

}  // namespace platform::rtc
