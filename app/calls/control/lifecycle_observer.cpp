/*
 * Forwards the application's state changes to one callback, true for active and false for other
 * states; without a QGuiApplication nothing is connected and the callback never runs.
 */
#include "calls/control/lifecycle_observer.h"

#include <QGuiApplication>

namespace tandrell::calls {

LifecycleObserver::LifecycleObserver(Callback callback, QObject* parent)
    : QObject(parent), callback_(std::move(callback)) {
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { callback_(state == Qt::ApplicationActive); });
    }
}

}  // namespace tandrell::calls
