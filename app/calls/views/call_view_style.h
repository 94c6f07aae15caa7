#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>

class QWidget;

namespace tandrell::calls {

// Colours and faces the call views share.
inline const QColor kAcceptGreen = QColor::fromRgb(0x43, 0xA0, 0x47);
inline const QColor kDeclineRed = QColor::fromRgb(0xE5, 0x39, 0x35);
// Text over the call page's colour.
inline const QColor kOnCallPageMuted = QColor::fromRgba(0xB3FFFFFF);  // white at 70 %

// Roboto at `pixelSize` (the default face where Roboto is not installed).
QFont callViewFont(double pixelSize, QFont::Weight weight = QFont::Normal);
// Roboto Mono, falling back to the system's fixed-width face.
QFont callViewMonoFont();

// The theme's primary-container colour, the primary colour when the theme has none; the light theme outside
// any installed theme.
QColor callPageColor(const QWidget* context);
// The theme's on-primary colour.
QColor onCallPageColor(const QWidget* context);

}  // namespace tandrell::calls
