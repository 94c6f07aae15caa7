#pragma once

#include "platform/ui/router.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tandrell::shell {

class UiNotificationCubit;

// The developer access check: a masked code field and two buttons. Each unlock (or Enter) is an attempt; a
// matching code closes the dialog with true, a wrong one shows the error under the field. Attempts are not
// limited.
class DeveloperAccessDialog : public QWidget {
    Q_OBJECT
public:
    DeveloperAccessDialog(std::optional<QString> code, std::shared_ptr<bool> attempted,
                          platform::ui::DialogHandle handle, const AppTheme& theme,
                          QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QLabel* errorLabel() const { return error_; }
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* cancelButton() const { return cancel_; }
    void attempt();

    // Shows the check over the view that holds `context` and waits; true only when the code matched and
    // `context` is still shown. After a failed attempt and no success the error notice goes to `notices`.
    static QCoro::Task<bool> prompt(QPointer<QWidget> context, std::optional<QString> code,
                                    UiNotificationCubit* notices);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    std::optional<QString> code_;
    std::shared_ptr<bool> attempted_;
    platform::ui::DialogHandle handle_;
    QLabel* title_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* helper_ = nullptr;
    QLabel* error_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* unlock_ = nullptr;
};

}  // namespace tandrell::shell
