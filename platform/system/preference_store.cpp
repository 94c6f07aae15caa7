/*
 * Keeps string preferences as one JSON object, in a file and in memory. Lookups go through
 * values(), which parses the file on its first call and then serves the kept object. Changes are
 * made on a copy and handed to save, which replaces the file first and the kept object second. A
 * change made to the file by other code after that first read is not seen, and the next save
 * overwrites it.
 */
#include "platform/system/preference_store.h"

#include "platform/json/bounded_json.h"
#include "platform/system/application_support_directory.h"
#include "platform/system/private_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <memory>

namespace platform::system {

PreferenceStore& PreferenceStore::instance() {
    static std::unique_ptr<PreferenceStore> store;
    if (!store) {
        const QString folder = ApplicationSupportDirectory::path();
        // If path() throws, the pointer stays empty and the next call tries again.
        store = std::make_unique<PreferenceStore>(QDir(folder).filePath(QString::fromLatin1(kFileName)));
    }
    return *store;
}

PreferenceStore::PreferenceStore(QString filePath) : filePath_(std::move(filePath)) {}

std::string PreferenceStore::stored(const QString& key) {
    // With the prefix, "theme" is stored as "tandrell.theme".
    return std::string(kKeyPrefix) + key.toStdString();
}

// A file that is missing, unreadable or not a JSON object reads as empty; the next change replaces it.
PreferenceStore::Json& PreferenceStore::values() {
    if (values_) {
        return *values_;
    }
    Json read = Json::object();
    QFile file(filePath_);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        try {
            Json parsed = platform::json::parse(std::string_view(bytes.constData(), bytes.size()));
            if (parsed.is_object()) {
                read = std::move(parsed);
            }
        } catch (const platform::json::ParseError&) {
        }
    }
    values_ = std::move(read);
    return *values_;
}

std::optional<QString> PreferenceStore::getString(const QString& key) {
    const Json& all = values();
    const auto found = all.find(stored(key));
    if (found == all.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

void PreferenceStore::setString(const QString& key, const QString& value) {
    Json next = values();
    next[stored(key)] = value.toStdString();
    // Setting the value a key already holds leaves the copy equal, so nothing is written.
    if (next != values()) {
        save(next);
    }
}

void PreferenceStore::remove(const QString& key) {
    Json next = values();
    if (next.erase(stored(key)) > 0) {
        save(next);
    }
}

void PreferenceStore::save(const Json& next) {
    const QFileInfo target(filePath_);
    try {
        writeFileAtomically(target.absolutePath(), target.fileName(), QByteArray::fromStdString(next.dump()));
    } catch (const PrivateFileError& error) {
        throw PreferenceStoreError(std::string("cannot write the preference file: ") + error.what());
    }
    // Assigned after the write has succeeded; any earlier, a failed write would leave memory ahead
    // of the file.
    values_ = next;
}

}  // namespace platform::system
