#pragma once

#include <QtWidgets/QWidget>

namespace tandrell::core {
class LoggerRepository;
}

namespace tandrell::shell {

// The update check that sign-in forms and the conversation view place at their top. On this
// platform the check completes at once without doing anything; it shows nothing and takes no space.
class ForcedAppUpdater : public QWidget {
    Q_OBJECT
public:
    // With the application's logger.
    explicit ForcedAppUpdater(QWidget* parent = nullptr);
    explicit ForcedAppUpdater(core::LoggerRepository& logger, QWidget* parent = nullptr);

    bool checked() const { return checked_; }
    QSize sizeHint() const override { return {0, 0}; }

Q_SIGNALS:
    void checkFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void runCheck();

    core::LoggerRepository& logger_;
    bool checked_ = false;
    bool scheduled_ = false;
};

}  // namespace tandrell::shell
