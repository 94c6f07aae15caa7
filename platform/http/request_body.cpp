/*
 * Turns a form description into the bytes of a multipart/form-data body. Adding a field or file
 * only records it; build() then writes a boundary line, the part headers and the content for each
 * entry, and reads files given by path at that moment. The caller passes the boundary in, because
 * the request's Content-Type header has to name the same one.
 */
#include "platform/http/request_body.h"

#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

namespace platform::http {

namespace {

// Quoted-string form of a parameter value: backslash and quote escaped, CR and LF percent-encoded
// so that a name can never end the header line.
QByteArray quoted(const QByteArray& utf8) {
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out.append('"');
    for (char c : utf8) {
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\r':
                out.append("%0D");
                break;
            case '\n':
                out.append("%0A");
                break;
            default:
                out.append(c);
        }
    }
    out.append('"');
    return out;
}

bool isAscii(const QByteArray& bytes) {
    for (char c : bytes) {
        // Where char is signed, bytes from 0x80 up are negative and would pass as ASCII without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Replaces each UTF-16 unit, not each byte: "für" gives "f_r", while an emoji outside the basic
// plane gives "__".
QByteArray asciiFallback(const QString& text) {
    QByteArray out;
    for (QChar ch : text) {
        out.append(ch.unicode() < 0x80 ? static_cast<char>(ch.unicode()) : '_');
    }
    return out;
}

// A non-empty path wins over `bytes`, which are then ignored.
QByteArray fileBytes(const FilePart& file) {
    if (file.path.isEmpty()) {
        return file.bytes;
    }
    QFile f(file.path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the file of multipart part " + file.name.toStdString());
    }
    return f.readAll();
}

}  // namespace

MultipartForm& MultipartForm::addField(QString name, QString value) {
    fields_.push_back({std::move(name), std::move(value)});
    return *this;
}

MultipartForm& MultipartForm::addFile(FilePart file) {
    files_.push_back(std::move(file));
    return *this;
}

// 64 and 32 random bits in hex, so up to 24 digits follow the prefix.
QByteArray MultipartForm::newBoundary() {
    auto* rng = QRandomGenerator::global();
    return "--tandrell-" + QByteArray::number(rng->generate64(), 16) +
           QByteArray::number(rng->generate(), 16);
}

// A null `fileName` marks a text field and writes no filename at all; an empty one still writes
// filename="".
QByteArray MultipartForm::dispositionFor(const QString& name, const QString* fileName) {
    QByteArray out = "form-data; name=" + quoted(name.toUtf8());
    if (fileName != nullptr) {
        const QByteArray utf8 = fileName->toUtf8();
        if (isAscii(utf8)) {
            out += "; filename=" + quoted(utf8);
        } else {
            out += "; filename=" + quoted(asciiFallback(*fileName));
            // This form takes no quotes: percent-encoding leaves only plain ASCII, so "ü" becomes
            // %C3%BC.
            out += "; filename*=UTF-8''" + utf8.toPercentEncoding();
        }
    }
    return out;
}

QByteArray MultipartForm::build(const QByteArray& boundary) const {
    QByteArray out;
    for (const auto& field : fields_) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: " + dispositionFor(field.name, nullptr) + "\r\n\r\n";
        out += field.value.toUtf8() + "\r\n";
    }
    for (const auto& file : files_) {
        out += "--" + boundary + "\r\n";
        out += "Content-Disposition: " + dispositionFor(file.name, &file.fileName) + "\r\n";
        const QString type =
            file.contentType.isEmpty() ? QStringLiteral("application/octet-stream") : file.contentType;
        // Without CR and LF the type cannot start another header line: "a/b\r\nX: 1" becomes
        // "a/bX: 1".
        out += "Content-Type: " + type.toUtf8().replace('\r', "").replace('\n', "") + "\r\n\r\n";
        out += fileBytes(file);  // appended, not joined first: one copy of a large file, not two
        out += "\r\n";
    }
    out += "--" + boundary + "--\r\n";
    return out;
}

}  // namespace platform::http
