#pragma once

#include "screen_checks.h"

#include "accounts/auth_desktop_scaffold.h"
#include "accounts/screen_style.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/app_form_field.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace tandrell::accounts::testkit {

// What the screenshots of the signed-out screens show, asserted on the picture.

// A labelled field: its label, box and (when shown) message each at full height, one under the other; the
// box's border drawn along its top and bottom edge in the colour its state asks for; the label and the
// message at the reading start, the message in the error colour.
inline void expectFieldShown(const QImage& shot, const shell::AppFormField* field, const QWidget* window) {
    using namespace shell::testkit;
    SCOPED_TRACE(field->objectName().toStdString());
    const shell::AppTheme& theme = shell::AppColorsContext::theme(field);
    const Qt::LayoutDirection direction = field->layoutDirection();
    EXPECT_TRUE(fullHeight(field, window));
    EXPECT_TRUE(fullHeight(field->label(), window));
    EXPECT_TRUE(fullHeight(field->field(), window));
    EXPECT_TRUE(apart(field->label(), field->field(), window));
    EXPECT_TRUE(startAligned(shot, field->label(), window, direction));
    const bool focused = field->field()->hasFocus();
    const bool error = field->field()->hasError();
    const shell::FieldBorder& border =
        error ? (focused ? theme.input.focusedErrorBorder : theme.input.errorBorder)
              : (focused ? theme.input.focusedBorder : theme.input.enabledBorder);
    const QRect box = placeIn(field->field(), window);
    EXPECT_TRUE(near(shot.pixelColor(box.center().x(), box.top()), border.color, 40)) << "the top border";
    EXPECT_TRUE(near(shot.pixelColor(box.center().x(), box.bottom()), border.color, 40))
        << "the bottom border";
    const QString shown =
        field->field()->text().isEmpty() ? field->field()->placeholderText() : field->field()->text();
    if (!shown.isEmpty()) {
        // The text (or the hint) starts at the reading start, past the icon there.
        const int icon =
            field->effectivePrefixIcon().isEmpty() ? 0 : theme.input.contentPadding.left() + 24 + 8;
        const bool rightToLeft = direction == Qt::RightToLeft;
        const QRect inner = box.adjusted(rightToLeft ? 40 : icon + 2, 4, rightToLeft ? -(icon + 2) : -40, -4);
        const QColor fill = shot.pixelColor(rightToLeft ? box.right() - 4 : box.left() + 4, box.center().y());
        const QRect ink = inkBox(shot, inner, fill, 24);
        ASSERT_FALSE(ink.isEmpty()) << "no text in the box";
        const int fromStart = rightToLeft ? inner.right() - ink.right() : ink.left() - inner.left();
        EXPECT_LE(fromStart, 12) << shown.toStdString() << " stands " << fromStart << " px from the start";
    }
    if (!field->errorLabel()->isHidden()) {
        const QLabel* message = field->errorLabel();
        EXPECT_TRUE(fullHeight(message, window));
        EXPECT_TRUE(apart(message, field->field(), window));
        EXPECT_GE(placeIn(message, window).top(), box.bottom());
        EXPECT_TRUE(startAligned(shot, message, window, direction));
        const QRect place = placeIn(message, window);
        EXPECT_TRUE(
            near(inkColor(shot, place, shot.pixelColor(place.topLeft())), theme.colorScheme.error, 60));
    }
}

// Fields of one form, top to bottom: each shown, none over the next.
inline void expectFieldsShown(const QImage& shot, std::initializer_list<const shell::AppFormField*> fields,
                              const QWidget* window) {
    const shell::AppFormField* above = nullptr;
    for (const shell::AppFormField* field : fields) {
        expectFieldShown(shot, field, window);
        if (above != nullptr) {
            EXPECT_TRUE(shell::testkit::apart(above, field, window));
            EXPECT_LT(shell::testkit::placeIn(above, window).top(),
                      shell::testkit::placeIn(field, window).top());
        }
        above = field;
    }
}

// A button of the forms with its label in it: shown, its text whole (not cut by the button), readable on
// the button while it can be pressed.
inline void expectButtonShown(const QImage& shot, const LoaderButton& button, const QWidget* window) {
    using namespace shell::testkit;
    SCOPED_TRACE(button.button->objectName().toStdString());
    EXPECT_TRUE(laidOut(button.button, window));
    EXPECT_LE(button.label->sizeHint().width(), button.label->width()) << button.label->text().toStdString();
    if (button.button->isEnabled()) {
        EXPECT_TRUE(readable(shot, button.button, window));
    }
}

// The part of `place` of `width` pixels at its reading start.
inline QRect startPart(QRect place, int width, Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QRect(place.right() - width + 1, place.top(), width, place.height())
                                        : QRect(place.left(), place.top(), width, place.height());
}

// The signed-out frame: the card in the theme's surface colour with its title and subtitle readable and at
// the reading start; on a wide window the hero panel before the card with its title at the reading start,
// else the card's own logo; the back pill at the card's start with its arrow pointing back; the settings
// button in the corner.
inline void expectFrameShown(const QImage& shot, const QWidget* window) {
    using namespace shell::testkit;
    auto* scaffold = window->findChild<AuthDesktopScaffold*>();
    ASSERT_NE(scaffold, nullptr);
    const Qt::LayoutDirection direction = scaffold->layoutDirection();
    const ScreenColors colors = screenColors(scaffold);
    auto* card = scaffold->findChild<QWidget*>(QStringLiteral("AuthCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(fullHeight(card, window));
    EXPECT_TRUE(near(colorAt(shot, card, QPoint(card->width() / 2, 8), window), colors.surface));
    for (const char* name : {"AuthTitle", "AuthSubtitle"}) {
        SCOPED_TRACE(name);
        auto* label = card->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(fullHeight(label, window));
        EXPECT_TRUE(startAligned(shot, label, window, direction));
        EXPECT_GE(contrast(inkColor(shot, placeIn(label, window), colors.surface), colors.surface), 4.5);
    }
    auto* hero = scaffold->findChild<QWidget*>(QStringLiteral("AuthHeroPanel"));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->isVisible(), scaffold->isWide());
    if (scaffold->isWide()) {
        EXPECT_TRUE(laidOut(hero, window));
        EXPECT_TRUE(readsBefore(hero, card, window, direction));
        for (const char* name : {"AuthHeroTitle", "AuthHeroSubtitle", "authFeatureCalls"}) {
            SCOPED_TRACE(name);
            auto* label = hero->findChild<QLabel*>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(fullHeight(label, window));
            EXPECT_TRUE(startAligned(shot, label, window, direction));
        }
    }
    if (auto* pill = card->findChild<QPushButton*>(QStringLiteral("AuthBackPill"))) {
        SCOPED_TRACE("the back pill");
        const QRect place = placeIn(pill, window);
        const QRect inCard = placeIn(card, window);
        const int fromStart =
            direction == Qt::RightToLeft ? inCard.right() - place.right() : place.left() - inCard.left();
        const int fromEnd =
            direction == Qt::RightToLeft ? place.left() - inCard.left() : inCard.right() - place.right();
        EXPECT_LT(fromStart, fromEnd) << "the pill stands at the card's start";
        // The arrow sits at the pill's start (after its 14 px of padding) and points back: to the start.
        const QRect arrow = startPart(place, 14 + 16, direction).adjusted(2, 0, -2, 0);
        EXPECT_TRUE(arrowPointsTo(shot, arrow, shot.pixelColor(startPart(place, 14, direction).center()),
                                  direction == Qt::RightToLeft ? Qt::RightEdge : Qt::LeftEdge));
    }
    EXPECT_TRUE(laidOut(scaffold->settingsButton(), window));
}

}  // namespace tandrell::accounts::testkit
