#pragma once

#include <QtCore/QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace platform::system {

class PreferenceStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The key-value preference store: one JSON object in a file, every key written behind the store's prefix.
// The file is read once, at the first use (the start-up repairs it before); a value of another kind than
// asked for reads as absent. Every change rewrites the whole file atomically (private_file.h), in the order
// the changes are made; a failed write throws and leaves the file and the values as they were. Members that
// this store did not write are kept. Used from one thread.
class PreferenceStore {
public:
    static constexpr const char* kFileName = "shared_preferences.json";
    static constexpr const char* kKeyPrefix = "tandrell.";

    // The store over kFileName in the application-support directory, made on first use; throws
    // ApplicationSupportError while the system names no such directory.
    static PreferenceStore& instance();

    explicit PreferenceStore(QString filePath);

    const QString& filePath() const { return filePath_; }

    std::optional<QString> getString(const QString& key);
    void setString(const QString& key, const QString& value);
    // Removing a key that has no value writes nothing.
    void remove(const QString& key);

private:
    using Json = nlohmann::ordered_json;

    Json& values();
    void save(const Json& next);
    static std::string stored(const QString& key);

    QString filePath_;
    std::optional<Json> values_;
};

}  // namespace platform::system
