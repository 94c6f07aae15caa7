/*
 * Looks up resident memory, current (VmRSS) or peak (VmHWM), in a process's /proc status, for this
 * process or one given by its pid.
 */
#include "bench/support/resident_memory.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace tandrell::bench {

namespace {

// A "Name:   1234 kB" line of /proc/<process>/status, in KiB; -1 when it is not there.
long statusKiB(const QByteArray& name, const QString& process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:   2048 kB" loses its name and padding, and the first word left, 2048, is the
        // result.
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').front().toLong();
    }
    return -1;
}

double inMiB(long kib) {
    // A reading that failed (-1) becomes 0.0 here, while residentKiB passes the -1 on.
    return kib < 0 ? 0.0 : double(kib) / 1024.0;
}

}  // namespace

long residentKiB() {
    return statusKiB("VmRSS:");
}

double residentMiB() {
    return inMiB(residentKiB());
}

double peakResidentMiB() {
    return inMiB(statusKiB("VmHWM:"));
}

double residentMiBOf(long long pid) {
    return inMiB(statusKiB("VmRSS:", QString::number(pid)));
}

double peakResidentMiBOf(long long pid) {
    return inMiB(statusKiB("VmHWM:", QString::number(pid)));
}

}  // namespace tandrell::bench
