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

    explicit DesktopSourceEnumerator(QString display = {}) : m_display(std::move(display)) {}

private:
    QString m_display;
};

}  // namespace platform::rtc
