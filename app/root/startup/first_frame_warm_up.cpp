#include "root/startup/first_frame_warm_up.h"

#include "root/startup/loading_logo.h"

#include <QtGlobal>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QSslConfiguration>
#include <QThreadPool>
#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

namespace tandrell::shell {

void warmUpFirstFrame() {
    // First in the pool's queue: the loading view waits for its logo.
    prepareLoadingLogos();
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.start([] {
        // Reading the font configuration is the larger part of the first text layout.
        QFontDatabase::families();
        QFontMetricsF(QGuiApplication::font()).height();
    });
#ifndef Q_OS_WIN
    pool.start([] { QDBusConnection::sessionBus(); });
#endif
}

void warmUpRootFrame() {
#if QT_CONFIG(ssl)
    QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
#endif
}

}  // namespace tandrell::shell
