/*
 * Breaks this process's resident memory down by what holds it, from three views taken one after
 * another: the kernel's list of mappings, malloc's own figures and the names of the threads. The
 * mappings are parsed into records, sorted into totals by name and permissions, and summed per
 * library for a ranking. A view that cannot be opened comes back empty, so its part of the report
 * shows zeros or nothing rather than stopping the rest. The raw kernel and malloc reports can also
 * be written to files unchanged.
 */
#include "bench/support/memory_map.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <malloc.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tandrell::bench {

namespace {

struct Mapping {
    QByteArray name;  // the file, "[heap]", "[stack]", or empty for anonymous memory
    bool writable = false;
    bool executable = false;
    long rssKiB = 0;
    long anonymousKiB = 0;
};

std::vector<Mapping> readSmaps() {
    std::vector<Mapping> mappings;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return mappings;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping opens with a header such as "7f10-7f20 r-xp 0000 08:01 42 /lib/a.so": a range
        // with a dash, four permission letters, and a sixth field only where it has a name. The
        // "Rss: 12 kB" lines after it belong to the last mapping added.
        if (fields.size() >= 5 && fields[0].contains('-') && fields[1].size() == 4) {
            Mapping mapping;
            mapping.writable = fields[1][1] == 'w';
            mapping.executable = fields[1][2] == 'x';
            if (fields.size() >= 6)
                mapping.name = fields[5];
            mappings.push_back(mapping);
        } else if (!mappings.empty() && fields.size() >= 2) {
            if (fields[0] == "Rss:")
                mappings.back().rssKiB = fields[1].toLong();
            else if (fields[0] == "Anonymous:")
                mappings.back().anonymousKiB = fields[1].toLong();
        }
    }
    return mappings;
}

double mib(long kib) {
    return double(kib) / 1024.0;
}

// The system memory of each malloc arena, the main one first, from malloc_info's report.
std::vector<double> arenaMiBs() {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* report = open_memstream(&text, &size);
    if (report == nullptr)
        return {};
    malloc_info(0, report);
    // Closing the stream brings text and size up to date; the buffer is then the caller's to free,
    // which is done once xml holds its own copy.
    std::fclose(report);
    std::vector<double> arenas;
    const QByteArray xml(text, qsizetype(size));
    std::free(text);
    const QByteArray mark("<system type=\"current\" size=\"");
    // Each arena's <heap> closes with its own totals; the last such line is the sum over all.
    for (qsizetype at = xml.indexOf(mark); at >= 0; at = xml.indexOf(mark, at + 1)) {
        const qsizetype start = at + mark.size();
        // The size is in bytes up to the closing quote: 3145728 becomes 3.0 MiB.
        arenas.push_back(xml.mid(start, xml.indexOf('"', start) - start).toDouble() / 1048576.0);
    }
    if (!arenas.empty())
        arenas.pop_back();
    return arenas;
}

QByteArray threadNames() {
    QByteArray names;
    const QList<QFileInfo> entries =
        QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A thread that ends after the listing has no comm to open and is left out.
        QFile comm(entry.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly))
            names += (names.isEmpty() ? "" : ", ") + comm.readAll().trimmed();
    }
    return names;
}

}  // namespace

void printResidentMap(std::FILE* out, const char* indent, int libraries) {
    long heap = 0, anonymous = 0, anonymousMappings = 0, stacks = 0, other = 0, total = 0;
    // Library mappings that are executable or not writable count as code (r-xp, r--p), the
    // writable rest as data (rw-p).
    long code = 0, data = 0;
    std::map<std::string, long> byLibrary;
    for (const Mapping& mapping : readSmaps()) {
        // Each mapping goes into the total and into exactly one of the parts, so the parts add up
        // to it.
        total += mapping.rssKiB;
        if (mapping.name == "[heap]") {
            heap += mapping.rssKiB;
        } else if (mapping.name.isEmpty()) {
            anonymous += mapping.rssKiB;
            anonymousMappings += mapping.rssKiB > 0 ? 1 : 0;
        } else if (mapping.name == "[stack]") {
            stacks += mapping.rssKiB;
        } else if (mapping.name.contains(".so")) {
            (mapping.executable || !mapping.writable ? code : data) += mapping.rssKiB;
            // A library is mapped in several pieces; those of 400 and 100 KiB under one file name
            // make one entry of 500.
            byLibrary[QFileInfo(QString::fromUtf8(mapping.name)).fileName().toStdString()] += mapping.rssKiB;
        } else {
            other += mapping.rssKiB;
        }
    }
    std::fprintf(out,
                 "%sresident %.1f MiB: brk heap %.1f, other anonymous %.1f (%ld mappings), main stack %.1f\n",
                 indent, mib(total), mib(heap), mib(anonymous), anonymousMappings, mib(stacks));
    std::fprintf(out, "%s  libraries %.1f (code and read-only %.1f, data %.1f), other files %.1f\n", indent,
                 mib(code + data), mib(code), mib(data), mib(other));
    const struct mallinfo2 info = mallinfo2();
    std::fprintf(out, "%s  malloc: %.1f in use, %.1f free inside its arenas, %.1f in large blocks\n", indent,
                 double(info.uordblks) / 1048576.0, double(info.fordblks) / 1048576.0,
                 double(info.hblkhd) / 1048576.0);
    std::fprintf(out, "%s  malloc arenas (system MiB):", indent);
    for (const double arena : arenaMiBs()) std::fprintf(out, " %.1f", arena);
    std::fprintf(out, "\n%s  threads: %s\n", indent, threadNames().constData());
    std::vector<std::pair<long, std::string>> largest;
    for (const auto& [name, kib] : byLibrary) largest.emplace_back(kib, name);
    std::sort(largest.rbegin(), largest.rend());
    // The cut never lengthens the list: with 8 asked for and 5 present, 5 stay.
    largest.resize(std::min<std::size_t>(largest.size(), std::size_t(libraries)));
    std::fprintf(out, "%s  largest libraries:", indent);
    for (const auto& [kib, name] : largest) std::fprintf(out, " %s %.1f,", name.c_str(), mib(kib));
    std::fprintf(out, " %zu in all\n", byLibrary.size());
}

void keepResidentMapWhereAsked() {
    const QString path = qEnvironmentVariable("TANDRELL_BENCH_SMAPS");
    if (path.isEmpty())
        return;
    // /proc's files tell no size, so they are read, not copied.
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    QFile copy(path);
    if (smaps.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
        copy.write(smaps.readAll());
    // Written even when the copy of smaps failed, as the two do not depend on each other.
    if (std::FILE* report =
            std::fopen(QFile::encodeName(path + QStringLiteral(".malloc")).constData(), "w")) {
        malloc_info(0, report);
        std::fclose(report);
    }
}

}  // namespace tandrell::bench
