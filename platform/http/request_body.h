#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <variant>
#include <vector>

namespace platform::http {

using Json = nlohmann::ordered_json;

struct FormField {
    QString name;
    QString value;
    bool operator==(const FormField&) const = default;
};

// A file part; the bytes are given directly or read from `path` each time the body is built.
struct FilePart {
    QString name;
    QString fileName;
    QString contentType;
    QByteArray bytes;
    QString path;
    bool operator==(const FilePart&) const = default;
};

// Multipart form data kept as a description: text fields first, in order, then the files.
// Building it again (for a retry) gives the same parts under a fresh boundary.
class MultipartForm {
public:
    MultipartForm& addField(QString name, QString value);
    MultipartForm& addFile(FilePart file);

    const std::vector<FormField>& fields() const { return fields_; }
    const std::vector<FilePart>& files() const { return files_; }

    // Throws std::runtime_error when a file part's path cannot be read.
    QByteArray build(const QByteArray& boundary) const;
    static QByteArray newBoundary();
    // The Content-Disposition parameters of a part: name="..."; filename="..."[; filename*=UTF-8''...]
    static QByteArray dispositionFor(const QString& name, const QString* fileName);

    bool operator==(const MultipartForm&) const = default;

private:
    std::vector<FormField> fields_;
    std::vector<FilePart> files_;
};

struct RawBody {
    QByteArray bytes;
    QByteArray contentType;
    bool operator==(const RawBody&) const = default;
};

// What a request sends; a description, never consumed by sending.
using RequestBody = std::variant<std::monostate, Json, MultipartForm, RawBody>;

}  // namespace platform::http
