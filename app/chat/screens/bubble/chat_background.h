#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>

#include <array>
#include <chrono>

class QPainter;

namespace tandrell::chat::screens {

// One full drift cycle of the glows in time, and in scrolled pixels.
inline constexpr std::chrono::milliseconds kChatBackgroundPeriod{90'000};
inline constexpr double kChatBackgroundScrollCycle = 2800.0;

// The animation value for the time since the view opened: rises from 0 to 1 over one period, then again.
double chatBackgroundPhase(std::chrono::milliseconds elapsed);

struct ChatGlow {
    QPointF centre;
    double radius = 0;
    QColor color;  // alpha already set
    bool operator==(const ChatGlow&) const = default;
};

// Everything one frame paints, for an area of `size`.
struct ChatBackgroundGeometry {
    std::array<QColor, 3> base;  // at stops 0, 0.55, 1
    ChatGlow left, right;
    bool vignette = false;  // dark theme only
    bool operator==(const ChatBackgroundGeometry&) const = default;
};

ChatBackgroundGeometry chatBackgroundGeometry(QSizeF size, double t, double scrollOffset, bool dark);

// Paints the backdrop into `area`.
void paintChatBackground(QPainter& painter, const QRectF& area, double t, double scrollOffset, bool dark);
// Paints a frame made for the size of `area` into it.
void paintChatBackground(QPainter& painter, const QRectF& area, const ChatBackgroundGeometry& geometry);

// Whether `next` would look different from `drawn` anywhere: a glow's colour changed, or its centre moved,
// by at least one step of 8-bit colour where it shows. Below that the drift is invisible, and a frame drawn
// for it would change no pixel worth the work.
bool chatBackgroundShowsChange(const ChatBackgroundGeometry& drawn, const ChatBackgroundGeometry& next);

}  // namespace tandrell::chat::screens
