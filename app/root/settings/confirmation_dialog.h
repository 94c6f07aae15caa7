#pragma once

#include "platform/ui/router.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace platform::ui {
class CircularSpinner;
}  // namespace platform::ui

namespace tandrell::shell {

// The keys of a confirmation's texts; a text without a translation key is used as it stands.
struct ConfirmationTexts {
    QString titleKey;
    QString textKey;
    QString confirmKey;
    bool translated = true;
};

// A confirmation with a title, a text, a cancel button (closes it without a result) and a confirm button on
// the danger colour. While busy both buttons are disabled and the confirm button shows a spinner.
class ConfirmationDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 420;

    ConfirmationDialog(ConfirmationTexts texts, QColor danger, platform::ui::DialogHandle handle,
                       const AppTheme& theme, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool busy() const { return busy_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }
    const platform::ui::DialogHandle& handle() const { return handle_; }

    // Shows a confirmation on `router` in `theme`; `onConfirm` gets it when the confirm button is pressed.
    // Resolves when it closes: true when closed with the result true.
    static QCoro::Task<bool> show(QPointer<platform::ui::Router> router, AppTheme theme,
                                  ConfirmationTexts texts, QColor danger, bool dismissible,
                                  std::function<void(ConfirmationDialog*)> onConfirm);

Q_SIGNALS:
    void confirmed();

private:
    void retranslate();

    ConfirmationTexts texts_;
    platform::ui::DialogHandle handle_;
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    platform::ui::CircularSpinner* spinner_ = nullptr;
    bool busy_ = false;
};

}  // namespace tandrell::shell
