#include "bench/support/resident_memory.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

namespace tandrell::bench {

long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

double residentMiB() {
    const long kib = residentKiB();
    return kib < 0 ? 0.0 : double(kib) / 1024.0;
}

}  // namespace tandrell::bench
