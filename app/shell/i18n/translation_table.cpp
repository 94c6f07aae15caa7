#include "shell/i18n/translation_table.h"

namespace tandrell::shell {

TranslationTables::Json TranslationTables::parseText(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.startsWith(QChar(0xFEFF))) {
        trimmed = trimmed.mid(1).trimmed();
    }
    if (trimmed.isEmpty()) {
        throw LocaleTablesError("Empty JSON payload");
    }
    try {
        return Json::parse(trimmed.toStdString());
    } catch (const Json::exception& error) {
        throw LocaleTablesError(error.what());
    }
}

QString TranslationTables::textOf(const Json& value) {
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    return QString::fromStdString(value.dump());
}

TranslationTable TranslationTables::tableOfObject(const Json& object) {
    TranslationTable table;
    for (const auto& [key, value] : object.items()) {
        if (value.is_null() || value.is_object() || value.is_array() || value.is_discarded()) {
            continue;
        }
        table[QString::fromStdString(key)] = textOf(value);
    }
    return table;
}

std::optional<TranslationTable> TranslationTables::tableOf(const Json& value,
                                                           core::LoggerRepository& logger) {
    if (value.is_object()) {
        return tableOfObject(value);
    }
    if (!value.is_string()) {
        return std::nullopt;
    }
    const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
    if (text.isEmpty() || !(text.startsWith(QLatin1Char('{')) || text.startsWith(QLatin1Char('[')))) {
        return std::nullopt;
    }
    try {
        const Json nested = parseText(text);
        if (nested.is_object()) {
            return tableOfObject(nested);
        }
    } catch (const std::exception& error) {
        logger.warning(std::string("Could not decode nested locale JSON string: ") + error.what());
    }
    return std::nullopt;
}

LocaleTables TranslationTables::decode(const Json& payload, core::LoggerRepository& logger) {
    const Json root =
        payload.is_string() ? parseText(QString::fromStdString(payload.get<std::string>())) : payload;
    if (!root.is_object()) {
        throw LocaleTablesError(std::string("Invalid locales payload root: ") + root.type_name());
    }
    LocaleTables tables;
    for (const auto& [key, value] : root.items()) {
        if (auto table = tableOf(value, logger)) {
            tables[QString::fromStdString(key)] = std::move(*table);
        }
    }
    return tables;
}

TranslationTables::Json TranslationTables::toJson(const LocaleTables& tables) {
    Json out = Json::object();
    for (const auto& [locale, table] : tables) {
        Json entries = Json::object();
        for (const auto& [key, text] : table) {
            entries[key.toStdString()] = text.toStdString();
        }
        out[locale.toStdString()] = std::move(entries);
    }
    return out;
}

}  // namespace tandrell::shell
