#pragma once

#include <QString>
#include <QStringList>

// Records every Qt log line of the test run (and still prints it), so tests can look at the
// wire trace and the run's end can check that no secret ever reached a log line.
namespace log_capture {

void install();
QStringList lines();
// Lines recorded since `from` (an earlier lines().size()).
QStringList linesSince(qsizetype from);
// A token or pin the run used; checked against every line at the end.
void watchSecret(const QString& secret);
QStringList watchedSecrets();

}  // namespace log_capture
