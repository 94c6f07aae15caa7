/*
 * Computes and paints a drifting chat backdrop: a vertical three-stop gradient, two radial glows
 * and, in the dark theme, a vignette. Elapsed time becomes a cycle fraction, which together with
 * the scroll offset becomes a plain geometry value, and painting reads only that value. A caller
 * can therefore compare two frames and skip one before anything is drawn. No state is kept between
 * calls.
 */
#include "chat/screens/bubble/chat_background.h"

#include "shell/theme/app_colors_extension.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tandrell::chat::screens {
namespace {

QColor lerp(QRgb from, QRgb to, double t) {
    return shell::lerpColor(QColor::fromRgba(from), QColor::fromRgba(to), t);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

// The glow's centre is relative to the area, so the area's corner is added here. Past the radius
// the gradient stays at its last stop, alpha 0, so filling the whole area leaves the rest
// untouched.
void paintGlow(QPainter& painter, const QRectF& area, const ChatGlow& glow) {
    QRadialGradient gradient(glow.centre + area.topLeft(), glow.radius);
    gradient.setColorAt(0, glow.color);
    gradient.setColorAt(1, withAlpha(glow.color, 0));
    painter.fillRect(area, gradient);
}

// How many 8-bit steps a glow's pixels change by at most from `a` to `b`: its colour over the area (at its
// alpha), and its falloff (alpha to 0 over the radius) shifted by the distance its centre moved.
double glowSteps(const ChatGlow& a, const ChatGlow& b) {
    const double colour = std::max(
        {std::abs(a.color.redF() - b.color.redF()), std::abs(a.color.greenF() - b.color.greenF()),
         std::abs(a.color.blueF() - b.color.blueF()), std::abs(a.color.alphaF() - b.color.alphaF())});
    const double moved = std::hypot(a.centre.x() - b.centre.x(), a.centre.y() - b.centre.y());
    // The larger alpha and the smaller radius are taken, so the estimate errs towards repainting.
    // With alpha 0.5 and radius 1050, a move of 8 px gives 255 * 0.5 * 8 / 1050 = 0.97 steps and a
    // move of 9 px gives 1.09.
    const double alpha = std::max(a.color.alphaF(), b.color.alphaF());
    // The floor of 1 keeps the divisions below valid for an area of zero width.
    const double radius = std::max(1.0, std::min(a.radius, b.radius));
    return 255 * (alpha * colour + alpha * moved / radius + std::abs(a.radius - b.radius) / radius);
}

}  // namespace

// `drawn` has to be the frame last painted. Measured against the last computed one, slow steps
// could each stay below 1 and the drift would never show.
bool chatBackgroundShowsChange(const ChatBackgroundGeometry& drawn, const ChatBackgroundGeometry& next) {
    if (drawn.base != next.base || drawn.vignette != next.vignette)
        return true;
    return std::max(glowSteps(drawn.left, next.left), glowSteps(drawn.right, next.right)) >= 1.0;
}

double chatBackgroundPhase(std::chrono::milliseconds elapsed) {
    const auto period = kChatBackgroundPeriod.count();
    // C++ `%` keeps the sign of the dividend, so a period is added before the second `%`: -1000 ms
    // becomes 89000, and 90000 becomes 0. The result therefore stays below 1.
    const auto within = ((elapsed.count() % period) + period) % period;
    return double(within) / double(period);
}

ChatBackgroundGeometry chatBackgroundGeometry(QSizeF size, double t, double scrollOffset, bool dark) {
    // Time and scrolling add up to one angle: 700 scrolled pixels are a quarter turn. As sine and
    // cosine repeat each turn, the phase falling back to 0 causes no jump.
    const double a = (t + scrollOffset / kChatBackgroundScrollCycle) * 2 * std::numbers::pi;
    const double s = std::sin(a);
    const double c = std::cos(a);
    const double w = size.width();
    const double h = size.height();
    ChatBackgroundGeometry g;
    g.base = dark ? std::array{QColor::fromRgba(0xFF03060F), QColor::fromRgba(0xFF0A1226),
                               QColor::fromRgba(0xFF131A2E)}
                  : std::array{QColor::fromRgba(0xFFEEF1F8), QColor::fromRgba(0xFFDFE3EE),
                               QColor::fromRgba(0xFFCDD3E0)};
    // The centre stays left of the area, between -0.375 and -0.325 of its width, so only the
    // glow's falloff reaches in.
    g.left.centre = {(0.025 * s - 0.35) * w, (0.07 * s + 0.5) * h};
    g.left.radius = 1.05 * w;
    g.left.color = withAlpha(
        dark ? lerp(0xFF0A1734, 0xFF27385D, 0.18 * s + 0.5) : lerp(0xFF8798BA, 0xFFB4BED2, 0.18 * s + 0.5),
        dark ? 0.44 : 0.5);
    // Cosine puts this glow a quarter cycle apart from the left one, so the two do not move in
    // step.
    g.right.centre = {(1.35 - 0.025 * c) * w, (0.5 - 0.07 * c) * h};
    g.right.radius = 1.05 * w;
    g.right.color = withAlpha(
        dark ? lerp(0xFF33405F, 0xFF121F40, 0.18 * c + 0.5) : lerp(0xFFC2C8D6, 0xFF94A4C1, 0.18 * c + 0.5),
        dark ? 0.4 : 0.46);
    g.vignette = dark;
    return g;
}

void paintChatBackground(QPainter& painter, const QRectF& area, double t, double scrollOffset, bool dark) {
    paintChatBackground(painter, area, chatBackgroundGeometry(area.size(), t, scrollOffset, dark));
}

void paintChatBackground(QPainter& painter, const QRectF& area, const ChatBackgroundGeometry& g) {
    painter.save();
    painter.setClipRect(area);
    QLinearGradient base(area.topLeft(), area.bottomLeft());
    base.setColorAt(0, g.base[0]);
    base.setColorAt(0.55, g.base[1]);
    base.setColorAt(1, g.base[2]);
    painter.fillRect(area, base);
    // The glows are translucent and need the base beneath them; the vignette comes last so that it
    // darkens them too.
    paintGlow(painter, area, g.left);
    paintGlow(painter, area, g.right);
    if (g.vignette) {
        QLinearGradient vignette(area.topLeft(), area.bottomLeft());
        vignette.setColorAt(0, QColor::fromRgba(0x55000000));
        vignette.setColorAt(0.18, Qt::transparent);
        vignette.setColorAt(0.82, Qt::transparent);
        vignette.setColorAt(1, QColor::fromRgba(0x44000000));
        painter.fillRect(area, vignette);
    }
    painter.restore();
}

}  // namespace tandrell::chat::screens
