#pragma once

// The page shown before the system's input permission is asked for remote control: what control does and
// does not do, what it sees and keeps, and the user's choice. Only its two buttons leave it.

#include "platform/ui/router.h"
#include "shell/theme/app_theme.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>

#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tandrell::remote_control {

// The privacy policy on the service's public web site, as the build was given it.
QString privacyPolicyAddress();

class AccessibilityDisclosureScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeroIconSize = 72;
    static constexpr int kSectionIconSize = 22;
    static constexpr int kContentMaxWidth = 720;

    AccessibilityDisclosureScreen(QString privacyPolicy, platform::ui::DialogHandle handle,
                                  const shell::AppTheme& theme, QWidget* parent = nullptr);

    // Covers the window from the root navigator of `context`; true when the user accepted, false when they
    // declined or the page went without an answer.
    static QCoro::Task<bool> show(QWidget* context, QString privacyPolicy = privacyPolicyAddress());
    static platform::ui::DialogOptions options(const shell::AppTheme& theme);

    QPushButton* acceptButton() const { return accept_; }
    QPushButton* declineButton() const { return decline_; }
    QPushButton* privacyLink() const { return privacy_; }
    QScrollArea* scrollArea() const { return scroll_; }

private:
    QLabel* text(const char* key, const QString& style, QWidget* parent);
    void buildBody(QWidget* body, const shell::AppTheme& theme);
    QWidget* buildFooter(const shell::AppTheme& theme);
    void retranslate();
    void openPrivacyPolicy();

    QString privacyPolicy_;
    platform::ui::DialogHandle handle_;
    // Every text of the page with its key, looked up again when the language changes.
    std::vector<std::pair<QWidget*, QString>> texts_;
    QScrollArea* scroll_ = nullptr;
    QPushButton* privacy_ = nullptr;
    QPushButton* decline_ = nullptr;
    QPushButton* accept_ = nullptr;
};

}  // namespace tandrell::remote_control
