#pragma once

#include "platform/async/lifetime.h"
#include "platform/state/subscription.h"
#include "root/settings/settings_services.h"

#include <QtWidgets/QWidget>

class QScrollArea;

namespace tandrell::shell {

// Where the user changes theme, language and photo, signs out, deletes the account and reaches the developer
// options. The page form (`useDesktopLayout` true) is the page of "/settings"; the compact form sits in the
// settings dialog and closes it with "developer-options" once the developer access check has passed. The
// content is rebuilt on every change of the session and the configuration.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageMaxWidth = 720;
    static constexpr int kCompactMaxHeight = 600;

    SettingsScreen(SettingsServices services, bool useDesktopLayout, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    bool useDesktopLayout() const { return useDesktopLayout_; }
    bool photoBusy() const { return photoBusy_; }
    // The widget the current content is built in.
    QWidget* content() const;

    QCoro::Task<void> changeProfilePhoto();
    QCoro::Task<void> navigateToDeveloperOptions();
    void showLogoutDialog();
    void showDeleteAccountDialog();
    void showLanguagePicker();

Q_SIGNALS:
    // The content was built again.
    void rebuilt();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    QWidget* buildPage();
    QWidget* buildCompact();
    QWidget* pageProfileCard();
    QWidget* compactProfileCard();
    QWidget* photoCircle(int radius, int letterSize, bool ring);
    QWidget* cameraButton();
    QWidget* darkModeSwitch();
    QWidget* localeDropDown();
    QString t(const char* key) const;
    void runPhotoChange();
    void runDeveloperEntry();

    SettingsServices services_;
    bool useDesktopLayout_;
    bool photoBusy_ = false;
    bool rebuildQueued_ = false;
    QScrollArea* scroll_ = nullptr;
    platform::state::Subscription authChanges_;
    platform::state::Subscription configurationChanges_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::shell
