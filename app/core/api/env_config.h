#pragma once

#include <QString>
#include <map>
#include <optional>

namespace tandrell::core {

// The configuration asset ".env": KEY=VALUE lines. Process-wide; empty until loaded, and empty
// again after a failed load, so every key then reads as absent.
class EnvConfig {
public:
    // Throws std::runtime_error when the file cannot be read.
    static void load(const QString& path);
    static void clear();
    static std::optional<QString> value(const QString& key);

    // Lines "KEY=VALUE"; blank lines and lines starting with "#" are skipped; an optional
    // "export " prefix, blanks around key and value, and one pair of matching quotes are removed.
    static std::map<QString, QString> parse(const QString& text);
};

}  // namespace tandrell::core
