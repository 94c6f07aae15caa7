/*
 * Checks widget geometry and picture contents for screenshot tests, and answers with gtest results
 * whose messages name the widgets and boxes involved. Geometry checks bring widgets into window
 * coordinates with placeIn; picture checks scan a shot for pixels that stand away from a
 * background colour and judge where they lie or what colour they have. Widget places are used
 * directly as pixel positions, so a shot must show the whole window at one pixel per unit, taken
 * with the layout it still has when checked. Nothing is kept between calls.
 */
#include "screen_checks.h"

#include <QtCore/QString>

#include <algorithm>
#include <cmath>

namespace tandrell::shell::testkit {
namespace {

// Falls back to the class name for a widget without an object name, so a failure message still
// says what it is about.
std::string nameOf(const QWidget* widget) {
    if (widget == nullptr) {
        return "(none)";
    }
    const QString name = widget->objectName();
    return (name.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : name).toStdString();
}

std::string text(const QRect& r) {
    return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height()) + ")";
}

// The largest difference on a single channel, not a sum, with alpha ignored: (10,20,30) and
// (12,50,30) are 30 apart. Every tolerance in these checks is measured this way.
int distance(QColor a, QColor b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Relative luminance as WCAG defines it: each channel is turned from its sRGB value into linear
// light before weighting. The weights add up to 1, so black gives 0 and white gives 1.
double luminance(QColor c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

}  // namespace

// mapTo requires `window` to be the widget itself or one of its ancestors.
QRect placeIn(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

::testing::AssertionResult laidOut(const QWidget* widget, const QWidget* window) {
    if (widget == nullptr) {
        return ::testing::AssertionFailure() << "no such widget";
    }
    // This is also false when an ancestor is hidden or the window was never shown, so the window
    // must be shown before the check.
    if (!widget->isVisible()) {
        return ::testing::AssertionFailure() << nameOf(widget) << " is not shown";
    }
    if (widget->width() <= 0 || widget->height() <= 0) {
        return ::testing::AssertionFailure() << nameOf(widget) << " has no size";
    }
    const QRect place = placeIn(widget, window);
    if (!window->rect().contains(place)) {
        return ::testing::AssertionFailure()
               << nameOf(widget) << " at " << text(place) << " leaves the window " << text(window->rect());
    }
    // A parent clips its children, so a widget can lie inside the window and still be cut off, for
    // example in a scroll area. The walk stops at the window, whose own box was tested above.
    for (const QWidget* above = widget->parentWidget(); above != nullptr && above != window;
         above = above->parentWidget()) {
        if (!placeIn(above, window).contains(place)) {
            return ::testing::AssertionFailure()
                   << nameOf(widget) << " at " << text(place) << " is cut off by " << nameOf(above) << " at "
                   << text(placeIn(above, window));
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult fullHeight(const QWidget* widget, const QWidget* window) {
    ::testing::AssertionResult placed = laidOut(widget, window);
    // Passes on the message of laidOut, which has also ruled out a null widget before it is used
    // below.
    if (!placed) {
        return placed;
    }
    // Wrapped text asks for the height of its lines at the width it was given.
    const int wanted =
        widget->hasHeightForWidth()
            ? std::max(widget->minimumSizeHint().height(), widget->heightForWidth(widget->width()))
            : std::max(widget->minimumSizeHint().height(), widget->sizeHint().height());
    // Only a lower bound: a widget stretched beyond its wish passes.
    if (widget->height() < wanted) {
        return ::testing::AssertionFailure()
               << nameOf(widget) << " is " << widget->height() << " high of the " << wanted << " it asks for";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult apart(const QWidget* a, const QWidget* b, const QWidget* window) {
    if (a == nullptr || b == nullptr) {
        return ::testing::AssertionFailure() << "no such widget";
    }
    const QRect first = placeIn(a, window);
    const QRect second = placeIn(b, window);
    // Boxes that merely touch pass: one 10 px wide at x 0 ends at pixel 9, and its neighbour may
    // begin at 10. A widget without a size overlaps nothing, so visibility and size need laidOut
    // as well.
    if (first.intersects(second)) {
        return ::testing::AssertionFailure()
               << nameOf(a) << " " << text(first) << " overlaps " << nameOf(b) << " " << text(second);
    }
    return ::testing::AssertionSuccess();
}

// The mapped point must fall inside the shot, because pixelColor has no usable colour to give
// outside it.
QColor colorAt(const QImage& shot, const QWidget* widget, QPoint at, const QWidget* window) {
    return shot.pixelColor(widget->mapTo(window, at));
}

QRect inkBox(const QImage& shot, QRect area, QColor background, int tolerance) {
    // Clipped to the picture so that the loops read existing pixels only.
    area = area.intersected(shot.rect());
    // The box starts inside out, so the first differing pixel sets all four sides. For an area
    // from x 0 to 9, left starts at 10 and right at -1; if nothing differs, left stays greater
    // than right and the result is empty.
    int left = area.right() + 1, right = area.left() - 1, top = area.bottom() + 1, bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (distance(shot.pixelColor(x, y), background) > tolerance) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners are inclusive, so a single pixel of ink gives a box of 1x1.
    return left > right ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QRect inkOf(const QImage& shot, const QWidget* widget, const QWidget* window, int tolerance) {
    const QRect place = placeIn(widget, window);
    // The top-left pixel must show plain background. If a border or a glyph covered it, the real
    // background would count as ink instead.
    return inkBox(shot, place, shot.pixelColor(place.topLeft()), tolerance);
}

QColor inkColor(const QImage& shot, QRect area, QColor background) {
    area = area.intersected(shot.rect());
    QColor farthest = background;
    // Starting below zero lets the first pixel win even at distance 0; an area outside the picture
    // leaves the background as the answer. Smoothed glyph edges are blends with the background, so
    // the farthest pixel comes from the solid part of a stroke.
    int most = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor here = shot.pixelColor(x, y);
            if (const int d = distance(here, background); d > most) {
                most = d;
                farthest = here;
            }
        }
    }
    return farthest;
}

// Blends each channel by the alpha of `top` and returns an opaque colour. White with alpha 179
// over black gives 255 * 0.702, so 179 on each channel.
QColor over(QColor top, QColor below) {
    const double a = top.alphaF();
    const auto mix = [a](int t, int b) {
        return static_cast<int>(std::lround(t * a + b * (1.0 - a)));
    };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()),
                  mix(top.blue(), below.blue()));
}

// The order of the colours does not matter, as the lighter goes on top of the fraction. Black and
// white give 1.05 / 0.05 = 21, equal colours give 1, and the added 0.05 keeps black from dividing
// by zero.
double contrast(QColor a, QColor b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

::testing::AssertionResult near(QColor actual, QColor expected, int tolerance) {
    // The tolerance itself still passes: with 6, a channel off by 6 is near and one off by 7 is
    // not.
    if (distance(actual, expected) > tolerance) {
        return ::testing::AssertionFailure()
               << actual.name().toStdString() << " is not near " << expected.name().toStdString();
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readable(const QImage& shot, const QWidget* button, const QWidget* window,
                                    double ratio) {
    ::testing::AssertionResult placed = laidOut(button, window);
    if (!placed) {
        return placed;
    }
    const QRect place = placeIn(button, window);
    // Taken 2 px inside the left edge in either layout direction, at mid-height where rounded
    // corners do not reach. The point must show the button's plain fill, since the ink is measured
    // against it.
    const QColor behind = shot.pixelColor(place.left() + 2, place.center().y());
    // Cuts a fifth of the width and a quarter of the height from each side, so that borders are
    // not mistaken for the label. A button of 200x48 leaves 120x24.
    const QRect middle =
        place.adjusted(place.width() / 5, place.height() / 4, -place.width() / 5, -place.height() / 4);
    const QColor ink = inkColor(shot, middle, behind);
    const double seen = contrast(ink, behind);
    if (seen < ratio) {
        return ::testing::AssertionFailure() << nameOf(button) << ": " << ink.name().toStdString() << " on "
                                             << behind.name().toStdString() << ", contrast " << seen;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult mirrored(const QImage& original, const QImage& mirror) {
    // Two null images have equal sizes, so isNull has to be asked separately.
    if (original.size() != mirror.size() || original.isNull()) {
        return ::testing::AssertionFailure() << "pictures of different sizes";
    }
    const QImage turned = original.mirrored(true, false);
    const auto difference = [&mirror](const QImage& other) {
        // A pixel adds up to 255, so a 32-bit sum could overflow from about 8.4 million pixels on.
        qint64 sum = 0;
        for (int y = 0; y < mirror.height(); ++y) {
            for (int x = 0; x < mirror.width(); ++x) {
                sum += distance(mirror.pixelColor(x, y), other.pixelColor(x, y));
            }
        }
        return sum;
    };
    // The two sums are weighed against each other, which leaves room for small drawing
    // differences: at 1000 from the original, up to 250 from the turned one passes.
    const qint64 toTurned = difference(turned);
    const qint64 toOriginal = difference(original);
    // A symmetric picture proves nothing; a mirrored one is much closer to the turned original.
    if (toOriginal == 0 || toTurned * 4 > toOriginal) {
        return ::testing::AssertionFailure() << "not mirrored: " << toTurned << " from the turned original, "
                                             << toOriginal << " from the original";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult startAligned(const QImage& shot, const QWidget* widget, const QWidget* window,
                                        Qt::LayoutDirection direction, int slack) {
    if (widget == nullptr) {
        return ::testing::AssertionFailure() << "no such widget";
    }
    const QRect place = placeIn(widget, window);
    const QRect ink = inkOf(shot, widget, window);
    // Without ink there are no edges to measure, and an empty box would give meaningless gaps
    // below.
    if (ink.isEmpty()) {
        return ::testing::AssertionFailure() << nameOf(widget) << " shows nothing";
    }
    // The gaps to the left and right of the ink; ink flush with an edge gives 0. Together they
    // make up the free width: 60 px of ink in a box of 200, starting 20 px in, leaves 120 after
    // it.
    const int before = ink.left() - place.left();
    const int after = place.right() - ink.right();
    const bool rightToLeft = direction == Qt::RightToLeft;
    // In a right-to-left layout the start is the right edge, so the gaps swap roles. A start gap
    // equal to `slack` still passes.
    const int atStart = rightToLeft ? after : before;
    const int atEnd = rightToLeft ? before : after;
    if (atStart > slack || (atEnd < atStart && place.width() - ink.width() > 2 * slack)) {
        return ::testing::AssertionFailure()
               << nameOf(widget) << " draws at " << text(ink) << " in " << text(place) << ": " << atStart
               << " px from its start, " << atEnd << " from its end";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readsBefore(const QWidget* first, const QWidget* second, const QWidget* window,
                                       Qt::LayoutDirection direction) {
    if (first == nullptr || second == nullptr) {
        return ::testing::AssertionFailure() << "no such widget";
    }
    const QRect a = placeIn(first, window);
    const QRect b = placeIn(second, window);
    // Only the horizontal centres count, so the widgets may overlap or stand on different rows.
    // Equal centres fail in both directions.
    const bool ordered =
        direction == Qt::RightToLeft ? a.center().x() > b.center().x() : a.center().x() < b.center().x();
    if (!ordered) {
        return ::testing::AssertionFailure() << nameOf(first) << " " << text(a) << " does not read before "
                                             << nameOf(second) << " " << text(b);
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult arrowPointsTo(const QImage& shot, QRect area, QColor background, Qt::Edge edge) {
    const QRect ink = inkBox(shot, area, background);
    // The ends are sampled three columns each, so with fewer than six columns the samples would
    // share pixels. An empty box is caught here too.
    if (ink.width() < 6) {
        return ::testing::AssertionFailure() << "no arrow in " << text(area);
    }
    // The height the ink spans in the first and the last few columns: the head spans more than the shaft.
    const auto span = [&](int from, int to) {
        int top = ink.bottom() + 1;
        int bottom = ink.top() - 1;
        for (int x = from; x <= to; ++x) {
            for (int y = ink.top(); y <= ink.bottom(); ++y) {
                // The same limit as the default of inkBox, so the pixels counted here are those
                // that shaped the ink box.
                if (distance(shot.pixelColor(x, y), background) > 48) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // One less than the number of rows covered, which does no harm because both ends are
        // measured alike.
        return bottom - top;
    };
    const int left = span(ink.left(), ink.left() + 2);
    const int right = span(ink.right() - 2, ink.right());
    const bool toLeft = left > right;
    // Spans of 5 on the left and 2 on the right mean left; equal spans fail whichever edge is
    // wanted. An edge other than Qt::LeftEdge is taken as the right.
    if (left == right || toLeft != (edge == Qt::LeftEdge)) {
        return ::testing::AssertionFailure() << "the arrow in " << text(ink) << " points "
                                             << (left == right ? "nowhere"
                                                 : toLeft      ? "left"
                                                               : "right")
                                             << " (its ends span " << left << " and " << right << " px)";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace tandrell::shell::testkit
