/*
 * Splits a multipart/form-data body into its parts, all or nothing: one malformed part or a
 * missing closing delimiter yields no result. The boundary comes from the content type, the body
 * is walked from delimiter to delimiter, and each chunk between them is divided into header lines
 * and raw bytes.
 */
#include "multipart_parser.h"

#include <QRegularExpression>

namespace tandrell::testkit {

namespace {

std::optional<QByteArray> boundaryOf(const QByteArray& contentType) {
    const qsizetype at = contentType.indexOf("boundary=");
    if (!contentType.trimmed().toLower().startsWith("multipart/form-data") || at < 0) {
        return std::nullopt;
    }
    // Skips the 9 characters of "boundary=" and stops at the next parameter; quotes around the
    // value are then dropped, so "ab" in quotes gives ab.
    QByteArray boundary = contentType.mid(at + 9).split(';').first().trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2) {
        boundary = boundary.mid(1, boundary.size() - 2);
    }
    return boundary;
}

// The value of `key` in a Content-Disposition line, quoted-string escapes undone.
std::optional<QString> parameter(const QByteArray& disposition, const QByteArray& key) {
    // The leading "; " keeps a search for name from matching inside filename.
    const QByteArray needle = "; " + key + "=\"";
    const qsizetype at = disposition.indexOf(needle);
    if (at < 0) {
        return std::nullopt;
    }
    QByteArray out;
    for (qsizetype i = at + needle.size(); i < disposition.size(); ++i) {
        const char c = disposition[i];
        // A backslash makes the next character literal, so an escaped quote does not end the
        // value. A value whose closing quote never comes counts as absent.
        if (c == '\\' && i + 1 < disposition.size()) {
            out.append(disposition[++i]);
        } else if (c == '"') {
            return QString::fromUtf8(out);
        } else {
            out.append(c);
        }
    }
    return std::nullopt;
}

std::optional<QString> extendedFileName(const QByteArray& disposition) {
    const QByteArray needle = "; filename*=UTF-8''";
    const qsizetype at = disposition.indexOf(needle);
    if (at < 0) {
        return std::nullopt;
    }
    const QByteArray encoded = disposition.mid(at + needle.size()).split(';').first();
    // Percent escapes are undone to bytes first and only then read as UTF-8, since one character
    // may span several escapes: %C3%A4 becomes a single letter.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

std::optional<ReceivedPart> parsePart(const QByteArray& chunk) {
    const qsizetype split = chunk.indexOf("\r\n\r\n");
    if (split < 0) {
        return std::nullopt;
    }
    ReceivedPart part;
    for (const QByteArray& line : chunk.left(split).split('\n')) {
        const QByteArray trimmed = line.trimmed();
        const QByteArray lower = trimmed.toLower();
        if (lower.startsWith("content-disposition:")) {
            const QByteArray value = trimmed.mid(20).trimmed();
            // The added "; " lets the parameter match even when it comes first in the value. A
            // part without a name is kept with an empty one.
            part.name = parameter("; " + value, "name").value_or(QString());
            // The extended form takes precedence over the plain filename; with neither, the file
            // name stays unset, which differs from an empty one.
            part.fileName = extendedFileName(value);
            if (!part.fileName) {
                part.fileName = parameter(value, "filename");
            }
        } else if (lower.startsWith("content-type:")) {
            part.contentType = QString::fromUtf8(trimmed.mid(13).trimmed());
        }
    }
    // Only the first blank line separates, so later ones remain part of the content.
    part.bytes = chunk.mid(split + 4);
    return part;
}

}  // namespace

std::optional<std::vector<ReceivedPart>> parseMultipart(const QByteArray& contentType,
                                                        const QByteArray& body) {
    const auto boundary = boundaryOf(contentType);
    if (!boundary) {
        return std::nullopt;
    }
    const QByteArray delimiter = "--" + *boundary;
    std::vector<ReceivedPart> parts;
    qsizetype at = body.indexOf(delimiter);
    // The body must open with the delimiter; text ahead of it is refused.
    if (at != 0) {
        return std::nullopt;
    }
    while (true) {
        at += delimiter.size();
        if (body.mid(at, 2) == "--") {
            return parts;
        }
        if (body.mid(at, 2) != "\r\n") {
            return std::nullopt;
        }
        at += 2;
        // The line break before a delimiter belongs to the delimiter, not to the content. With
        // boundary X, a part holding "hi" followed by a line break and --X yields exactly the two
        // bytes of "hi".
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (next < 0) {
            return std::nullopt;
        }
        auto part = parsePart(body.mid(at, next - at));
        if (!part) {
            return std::nullopt;
        }
        parts.push_back(std::move(*part));
        // Steps over that line break so that `at` is on the delimiter again, as the top of the
        // loop expects.
        at = next + 2;
    }
}

}  // namespace tandrell::testkit
