#include "log_capture.h"

#include <QMutex>

#include <set>

namespace log_capture {
namespace {

QMutex mutex;
QStringList recorded;
std::set<QString> secrets;
QtMessageHandler previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&mutex);
        recorded.append(QString(context.category ? context.category : "") + ": " + text);
    }
    if (previous)
        previous(type, context, text);
}

}  // namespace

void install() {
    previous = qInstallMessageHandler(handler);
}

QStringList lines() {
    QMutexLocker lock(&mutex);
    return recorded;
}

QStringList linesSince(qsizetype from) {
    QMutexLocker lock(&mutex);
    return recorded.mid(from);
}

void watchSecret(const QString& secret) {
    QMutexLocker lock(&mutex);
    secrets.insert(secret);
}

QStringList watchedSecrets() {
    QMutexLocker lock(&mutex);
    return QStringList(secrets.begin(), secrets.end());
}

}  // namespace log_capture
