/*
 * Keeps a process-wide list of Qt log lines and a set of strings that must not occur in them. One
 * mutex guards both, as Qt may call the handler from different threads. Lines are searched only
 * when linesWithSecrets() runs, so a line logged before its secret was watched is found as well.
 */
#include "log_capture.h"

#include <QLoggingCategory>
#include <QMutex>

#include <set>

namespace tandrell::testkit {
namespace {

QMutex mutex;
QStringList recorded;
std::set<QString> secrets;
QtMessageHandler previous = nullptr;
bool installed = false;

void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&mutex);
        recorded.append(QString(context.category ? context.category : "") + ": " + text);
    }
    // Called after the lock is released: the mutex is not recursive, and a previous handler that
    // logs would block on it.
    if (previous)
        previous(type, context, text);
}

}  // namespace

void LogCapture::install() {
    QMutexLocker lock(&mutex);
    // A second installation would store this handler as its own predecessor, and it would call
    // itself without end.
    if (std::exchange(installed, true))
        return;
    previous = qInstallMessageHandler(handler);
}

QStringList LogCapture::lines() {
    QMutexLocker lock(&mutex);
    return recorded;
}

qsizetype LogCapture::size() {
    QMutexLocker lock(&mutex);
    return recorded.size();
}

QStringList LogCapture::linesSince(qsizetype from) {
    QMutexLocker lock(&mutex);
    return recorded.mid(from);
}

void LogCapture::watchSecret(const QString& secret) {
    // Every line contains the empty string, so it would flag them all.
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&mutex);
    secrets.insert(secret);
}

QStringList LogCapture::watchedSecrets() {
    QMutexLocker lock(&mutex);
    return QStringList(secrets.begin(), secrets.end());
}

QStringList LogCapture::linesWithSecrets() {
    QMutexLocker lock(&mutex);
    QStringList found;
    for (const auto& line : recorded) {
        for (const auto& secret : secrets) {
            if (line.contains(secret)) {
                found.append(line);
                break;
            }
        }
    }
    return found;
}

void NoSecretsInLogs::SetUp() {
    LogCapture::install();
    // The gateway's wire trace is off unless asked for; these runs look at it, and at what it must not show.
    QLoggingCategory::setFilterRules(QStringLiteral("tandrell.gateway.wire.debug=true"));
}

void NoSecretsInLogs::TearDown() {
    // With nothing watched the loop below could not fail, so that is a failure too.
    EXPECT_FALSE(LogCapture::watchedSecrets().isEmpty()) << "no secret was watched";
    for (const auto& line : LogCapture::linesWithSecrets())
        ADD_FAILURE() << "a secret in the log: " << line.toStdString();
}

}  // namespace tandrell::testkit
