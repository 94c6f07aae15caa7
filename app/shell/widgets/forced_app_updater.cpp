#include "shell/widgets/forced_app_updater.h"

#include "core/logging/logger_repository.h"
#include "platform/ui/frame_hooks.h"

namespace tandrell::shell {

ForcedAppUpdater::ForcedAppUpdater(QWidget* parent)
    : ForcedAppUpdater(core::LoggerRepository::instance(), parent) {}

ForcedAppUpdater::ForcedAppUpdater(core::LoggerRepository& logger, QWidget* parent)
    : QWidget(parent), logger_(logger) {
    setFixedSize(0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ForcedAppUpdater::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown means placed in its window: the check follows that window's first frame.
    if (!scheduled_) {
        scheduled_ = true;
        platform::ui::FrameHooks::afterFirstFrame(this, [this] { runCheck(); });
    }
}

void ForcedAppUpdater::runCheck() {
    // Store updates are a mobile matter; the desktop check has nothing to do.
    logger_.debug("update check: nothing to do on this platform", core::DebugLevel::fine);
    checked_ = true;
    Q_EMIT checkFinished();
}

}  // namespace tandrell::shell
