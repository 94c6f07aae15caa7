#pragma once

#include <gtest/gtest.h>

#include <QtCore/QRect>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

namespace tandrell::shell::testkit {

// What a screenshot test asserts of the picture it saved: that the widgets it names are on it and laid
// out, which colours stand at known points, where text and icons were drawn, and in which order.

// Where `widget` stands in the coordinates of `window`.
QRect placeIn(const QWidget* widget, const QWidget* window);

// Shown, with a size, wholly inside `window` and inside every ancestor (nothing of it cut off).
::testing::AssertionResult laidOut(const QWidget* widget, const QWidget* window);
// Laid out and at least as high as it asks to be (not squeezed by its layout); wrapped text as high as its
// lines at its width.
::testing::AssertionResult fullHeight(const QWidget* widget, const QWidget* window);
// The two widgets' places do not overlap.
::testing::AssertionResult apart(const QWidget* a, const QWidget* b, const QWidget* window);

// The colour of the shot at `at`, given in the coordinates of `widget`.
QColor colorAt(const QImage& shot, const QWidget* widget, QPoint at, const QWidget* window);
// The box of the pixels inside `area` that differ from `background` by more than `tolerance` in a channel:
// where text, lines or icons were drawn. Empty when nothing was.
QRect inkBox(const QImage& shot, QRect area, QColor background, int tolerance = 48);
// The same inside `widget`, against the colour at its top-left corner (its own background).
QRect inkOf(const QImage& shot, const QWidget* widget, const QWidget* window, int tolerance = 48);
// The pixel inside `area` farthest from `background`: the colour text or an icon was drawn in.
QColor inkColor(const QImage& shot, QRect area, QColor background);
// The colour `top` (with its alpha) gives drawn over the opaque `below`.
QColor over(QColor top, QColor below);
// The contrast ratio of two opaque colours, 1 to 21 (text wants 3 or more).
double contrast(QColor a, QColor b);
// Near `expected`, channel by channel.
::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 6);

// The label of `button` stands out from what is behind it: the middle of the button, where its text is,
// holds ink of a contrast of at least `ratio` against the colour at its start edge.
::testing::AssertionResult readable(const QImage& shot, const QWidget* button, const QWidget* window,
                                    double ratio = 3.0);
// `mirror` shows what `original` shows turned left to right (the same icon in a right-to-left window).
::testing::AssertionResult mirrored(const QImage& original, const QImage& mirror);

// `widget`'s ink begins at the start of its box in `direction` (the right edge right to left): it stands
// within `slack` of that edge and leaves more room on the other side.
::testing::AssertionResult startAligned(const QImage& shot, const QWidget* widget, const QWidget* window,
                                        Qt::LayoutDirection direction, int slack = 24);
// `first` stands before `second` in reading order along a line: left of it left to right, right of it right
// to left.
::testing::AssertionResult readsBefore(const QWidget* first, const QWidget* second, const QWidget* window,
                                       Qt::LayoutDirection direction);

// The arrow drawn inside `area` (a back arrow: a head and a shaft) points to `edge` (Qt::LeftEdge or
// Qt::RightEdge): its head, where its ink spans the most height, is at that end.
::testing::AssertionResult arrowPointsTo(const QImage& shot, QRect area, QColor background, Qt::Edge edge);

}  // namespace tandrell::shell::testkit
