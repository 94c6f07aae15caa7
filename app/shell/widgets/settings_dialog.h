#pragma once

#include "platform/ui/router.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

namespace tandrell::shell {

// The settings dialog that the tray, the signed-out frame and the onboarding frame open: the settings screen
// in its compact form, in a dialog 480 wide with corners of 16 on the palette's dialog background.
struct SettingsDialog {
    static constexpr int kWidth = 480;
    static constexpr int kCornerRadius = 16;
    // The result with which the form asks for the developer options.
    static constexpr const char* kDeveloperOptionsResult = "developer-options";
    // The object name of the form the dialog holds.
    static constexpr const char* kFormName = "CompactSettings";

    // The compact form, closing its dialog through `handle`: the settings screen's compact form once it is
    // installed; before that a note that the settings are not available yet, with a button that closes.
    static QWidget* compactForm(const platform::ui::DialogHandle& handle);
    static void setCompactForm(platform::ui::DialogFactory factory);

    // Shows the dialog on the router of the view that holds `context` and waits until it closes; the result
    // "developer-options" then pushes "/developer-options" while `context` is still shown. Nothing happens
    // when `context` is gone or outside a router view.
    static QCoro::Task<void> open(QPointer<QWidget> context);
};

}  // namespace tandrell::shell
