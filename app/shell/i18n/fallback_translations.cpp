/*
 * Keeps one process-wide table of fallback texts, which preload fills from a JSON asset and
 * translate consults. Lookups also work before preload, but then find no entry. readAsset stands
 * alone: it returns a new table and leaves the shared one untouched.
 */
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QFile>

#include <optional>

namespace tandrell::shell {

namespace {

std::optional<TranslationTable>& table() {
    static std::optional<TranslationTable> loaded;
    return loaded;
}

}  // namespace

TranslationTable FallbackTranslations::readAsset(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw LocaleTablesError("Cannot read " + path.toStdString() + ": " +
                                file.errorString().toStdString());
    }
    const auto json = TranslationTables::parseText(QString::fromUtf8(file.readAll()));
    if (!json.is_object()) {
        throw LocaleTablesError(path.toStdString() + " holds no JSON object");
    }
    TranslationTable out;
    for (const auto& [key, value] : json.items()) {
        out[QString::fromStdString(key)] = TranslationTables::textOf(value);
    }
    return out;
}

void FallbackTranslations::preload() {
    if (!table()) {
        // readAsset throws before the assignment, so after a failure the table stays unloaded and
        // a later call tries again.
        table() = readAsset(QString::fromLatin1(kAssetPath));
    }
}

bool FallbackTranslations::loaded() {
    return table().has_value();
}

QString FallbackTranslations::translate(const QString& key, const TranslationParams& params) {
    // A key without an entry serves as its own text, and its placeholders are still filled.
    QString text = key;
    if (table()) {
        const auto found = table()->find(key);
        if (found != table()->end()) {
            text = found->second;
        }
    }
    return fillPlaceholders(text, params);
}

TranslationTable FallbackTranslations::bundledMap() {
    return table().value_or(TranslationTable{});
}

}  // namespace tandrell::shell
