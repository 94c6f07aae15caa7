/*
 * Brings the preference file to a JSON object that the store can read. The entry point settles the
 * folder, hands the file's path to repair, and turns a std::exception from any step into a printed
 * line. repair reads the file whole and then leaves it alone, resets it, or rewrites it without
 * the old cache keys. It has to run before the store's first read, because the store keeps what it
 * parsed and writes that back with its next change.
 */
#include "platform/system/preference_file_repair.h"

#include "platform/json/bounded_json.h"
#include "platform/system/application_support_directory.h"
#include "platform/system/console_line.h"
#include "platform/system/private_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::system {
namespace {

constexpr const char* kTag = "[WindowsSharedPreferencesRecovery] ";

void writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    keepFileToOwner(path);
    // QFile buffers, so write can accept all the bytes and a full disk shows only at the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    return file.readAll();
}

void repair(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return;
    }
    const QByteArray bytes = readWhole(path);
    // A file of nothing but whitespace counts as empty too.
    if (bytes.trimmed().isEmpty()) {
        writeWhole(path, "{}");
        printLine(std::string(kTag) + "Reset empty prefs file");
        return;
    }
    nlohmann::ordered_json root;
    try {
        root = json::parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // Thrown inside the try so that valid JSON of another kind, such as [1], takes the same
        // reset as a parse error.
        if (!root.is_object()) {
            throw std::runtime_error("prefs root is not a map");
        }
    } catch (const std::exception& error) {
        writeWhole(path, "{}");
        printLine(std::string(kTag) + "Reset corrupt prefs file: " + error.what());
        return;
    }
    bool removed = false;
    for (const char* key : kLegacyLocaleKeys) {
        // The erase stands left of the || so that it runs for both keys; the other way round, a
        // first hit would skip the second.
        removed = root.erase(std::string(kPreferenceKeyPrefix) + key) > 0 || removed;
    }
    if (removed) {
        writeWhole(path, QByteArray::fromStdString(root.dump()));
        printLine(std::string(kTag) + "Removed legacy locales cache keys from prefs file");
    }
}

}  // namespace

void recoverCorruptWindowsSharedPreferencesIfNeeded(std::function<QString()> directory) {
    try {
        const QString folder = directory ? directory() : ApplicationSupportDirectory::path();
        repair(QDir(folder).filePath(QString::fromUtf8(kPreferenceFileName)));
    } catch (const std::exception& error) {
        // No stack traces in this build: the trace names the step that failed.
        printLine(std::string(kTag) + "Recovery failed: " + error.what() +
                  "\n#0 recoverCorruptWindowsSharedPreferencesIfNeeded");
    }
}

}  // namespace platform::system
