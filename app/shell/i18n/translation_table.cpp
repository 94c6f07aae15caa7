/*
 * Turns locale payloads into maps from locale key to key to text, and such maps back into JSON. A
 * payload may be an object or a JSON text of one, at the root and again at a locale, so one layer
 * of text is unwrapped at either level. A bad root throws, while a bad locale is left out so that
 * the others still load. No state is kept between calls.
 */
#include "shell/i18n/translation_table.h"

#include "platform/json/bounded_json.h"

namespace tandrell::shell {

TranslationTables::Json TranslationTables::parseText(const QString& text) {
    QString trimmed = text.trimmed();
    // The mark does not count as white space, so the first trim leaves it; the second trim takes
    // the blanks that followed it.
    if (trimmed.startsWith(QChar(0xFEFF))) {
        trimmed = trimmed.mid(1).trimmed();
    }
    if (trimmed.isEmpty()) {
        throw LocaleTablesError("Empty JSON payload");
    }
    try {
        return platform::json::parse(trimmed.toStdString());
    } catch (const platform::json::ParseError& error) {
        // Malformed and empty text thus reach the caller as the same exception type.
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
        // An object whose members are all skipped still gives a table, an empty one, which differs
        // from none: its locale is kept.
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
    // Plain text such as "n/a" gives none without a parse or a warning. A list passes this test,
    // but is no object once parsed and ends as none too.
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
    if (payload.is_string()) {
        return decodeRoot(parseText(QString::fromStdString(payload.get<std::string>())), logger);
    }
    return decodeRoot(payload, logger);
}

LocaleTables TranslationTables::decodeRoot(const Json& root, core::LoggerRepository& logger) {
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
    // The keys of a std::map are unique: each member goes last without a search through the others.
    using Members = Json::object_t::Container;
    Json out = Json::object();
    auto& locales = out.get_ref<Json::object_t&>();
    for (const auto& [locale, table] : tables) {
        Json entries = Json::object();
        // Points into entries, so it is filled before entries is moved into the result.
        auto& members = entries.get_ref<Json::object_t&>();
        members.reserve(table.size());
        for (const auto& [key, text] : table) {
            members.Members::emplace_back(key.toStdString(), text.toStdString());
        }
        locales.Members::emplace_back(locale.toStdString(), std::move(entries));
    }
    return out;
}

}  // namespace tandrell::shell
