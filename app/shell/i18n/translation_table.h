#pragma once

#include "core/logging/logger_repository.h"
#include "core/models/json.h"

#include <QtCore/QString>

#include <map>
#include <stdexcept>

namespace tandrell::shell {

// Key to text.
using TranslationTable = std::map<QString, QString>;
// Locale key ("de_AT" or "de") to its table.
using LocaleTables = std::map<QString, TranslationTable>;

class LocaleTablesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reading the server's and the cache file's tables.
class TranslationTables {
public:
    using Json = core::models::Json;

    // Parses JSON text: trimmed, a leading byte-order mark dropped; "Empty JSON payload" when empty.
    static Json parseText(const QString& text);
    // Decodes the payload (an object, or a JSON text of one) into tables; members that give no table
    // are left out. Throws LocaleTablesError for a payload that is no object.
    static LocaleTables decode(const Json& payload, core::LoggerRepository& logger);
    // An object gives its table; a JSON text of an object is decoded first; anything else gives none.
    static std::optional<TranslationTable> tableOf(const Json& value, core::LoggerRepository& logger);
    // Members that are neither null nor an object nor a list, with the value's text form.
    static TranslationTable tableOfObject(const Json& object);
    // A value's text form: a text as it is, numbers and booleans as written, others as JSON.
    static QString textOf(const Json& value);
    static Json toJson(const LocaleTables& tables);

private:
    static LocaleTables decodeRoot(const Json& root, core::LoggerRepository& logger);
};

}  // namespace tandrell::shell
