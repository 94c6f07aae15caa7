#pragma once

#include "platform/ui/floating_notice_host.h"

#include <QtGui/QColor>

#include <chrono>

namespace tandrell::shell {

// How long a floating message stays up.
inline constexpr std::chrono::milliseconds kSnackBarDuration{3000};

inline const QColor kDefaultSnackBarBackground = QColor::fromRgba(0xFF1E1E2E);

// The floating message of notices and screens: white text of size 14 on `backgroundColor`,
// corners of radius 8, detached from the window edge, dismissed by itself.
platform::ui::FloatingNotice appSnackBar(const QString& message,
                                         const QColor& backgroundColor = kDefaultSnackBarBackground,
                                         std::chrono::milliseconds duration = kSnackBarDuration);

}  // namespace tandrell::shell
