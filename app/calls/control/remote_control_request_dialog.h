#pragma once

#include "platform/ui/router.h"
#include "shell/theme/app_theme.h"

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

namespace tandrell::calls {

// Asks whether the agent may drive this desktop. Only its buttons close it: "reject" with false,
// "proceed" with true. The agent's name is shown as plain text.
class RemoteControlRequestDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 460;
    static constexpr int kBodyMaxHeight = 320;

    RemoteControlRequestDialog(QString agentName, platform::ui::DialogHandle handle,
                               const shell::AppTheme& theme, QWidget* parent = nullptr);

    QPushButton* rejectButton() const { return reject_; }
    QPushButton* proceedButton() const { return proceed_; }
    QLabel* requestText() const { return request_; }

    static platform::ui::DialogOptions options(const shell::AppTheme& theme);

private:
    void retranslate();

    QString agentName_;
    platform::ui::DialogHandle handle_;
    QLabel* title_ = nullptr;
    QLabel* request_ = nullptr;
    QLabel* next_ = nullptr;
    QLabel* steps_ = nullptr;
    QPushButton* reject_ = nullptr;
    QPushButton* proceed_ = nullptr;
};

}  // namespace tandrell::calls
