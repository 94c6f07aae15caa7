/*
 * Holds the settings in one static table, which load fills from a file and value searches. The
 * parser works on text alone and does not touch the table, so it can be used without a file.
 */
#include "core/api/env_config.h"

#include <QFile>
#include <stdexcept>

namespace tandrell::core {

namespace {
std::map<QString, QString>& values() {
    static std::map<QString, QString> table;
    return table;
}

// Quotes are tested first, so a quoted "a #b" keeps its hash, while an unquoted a #b is cut to a.
// Without the blank, a#b stays whole.
QString unquoted(QString value) {
    if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')) &&
        value.back() == value.front()) {
        return value.mid(1, value.size() - 2);
    }
    const qsizetype comment = value.indexOf(QLatin1String(" #"));
    return comment < 0 ? value : value.left(comment).trimmed();
}
}  // namespace

std::map<QString, QString> EnvConfig::parse(const QString& text) {
    std::map<QString, QString> out;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1String("export "))) {
            line = line.mid(7).trimmed();
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Covers both a line with no equals sign (-1) and one with an empty key (0). Only the
        // first sign splits: A=b=c gives b=c.
        if (equals <= 0) {
            continue;
        }
        // A repeated key overwrites the earlier value.
        out[line.left(equals).trimmed()] = unquoted(line.mid(equals + 1).trimmed());
    }
    return out;
}

void EnvConfig::load(const QString& path) {
    values().clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    values() = parse(QString::fromUtf8(file.readAll()));
}

void EnvConfig::clear() {
    values().clear();
}

std::optional<QString> EnvConfig::value(const QString& key) {
    const auto& table = values();
    auto it = table.find(key);
    return it == table.end() ? std::nullopt : std::optional<QString>(it->second);
}

}  // namespace tandrell::core
