#pragma once

// The modal choice of what to share: every screen and window of the desktop with a thumbnail, in two tabs.
// The primary screen, the one remote-control coordinates address, is chosen at first.

#include "platform/rtc/desktop_source.h"

#include <QDialog>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QListWidget;
class QPushButton;
class QTabWidget;

namespace tandrell::calls {

class SourcePickerDialog : public QDialog {
    Q_OBJECT
public:
    SourcePickerDialog(std::vector<platform::rtc::DesktopSource> screens,
                       std::vector<platform::rtc::DesktopSource> windows, QWidget* parent = nullptr);

    // The source the user settled on; none until "Share".
    std::optional<platform::rtc::DesktopSource> chosen() const { return chosen_; }
    // The highlighted source, if any.
    std::optional<platform::rtc::DesktopSource> selected() const;
    QListWidget* screenList() const { return screenList_; }
    QListWidget* windowList() const { return windowList_; }
    QTabWidget* tabs() const { return tabs_; }
    QPushButton* shareButton() const { return share_; }

    // The index of the primary screen among `screens`: the one at the desktop's origin, else the first.
    static int primaryScreen(const std::vector<platform::rtc::DesktopSource>& screens);

    // Lists the desktop's sources, shows the dialog over the application's active window and gives the
    // choice; none when cancelled.
    static QCoro::Task<std::optional<platform::rtc::DesktopSource>> pick();

private:
    QListWidget* makeList(const std::vector<platform::rtc::DesktopSource>& sources, const QString& emptyText);
    void updateShare();
    void accept() override;

    std::vector<platform::rtc::DesktopSource> screens_;
    std::vector<platform::rtc::DesktopSource> windows_;
    QTabWidget* tabs_ = nullptr;
    QListWidget* screenList_ = nullptr;
    QListWidget* windowList_ = nullptr;
    QPushButton* share_ = nullptr;
    std::optional<platform::rtc::DesktopSource> chosen_;
};

}  // namespace tandrell::calls
