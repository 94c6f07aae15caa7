/*
 * Adds up the user and system CPU time a process has used, asking getrusage for the calling
 * process and /proc for another; a failed reading comes back as 0.
 */
#include "bench/support/cpu_time.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <sys/resource.h>
#include <unistd.h>

namespace tandrell::bench {

double processCpuSeconds() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval& t) {
        return double(t.tv_sec) + double(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double processCpuSecondsOf(long long pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // After the command's name in parentheses: state is field 3, utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The split starts at field 3, so index 11 is field 14, and 13 entries are needed to reach
    // index 12.
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace tandrell::bench
