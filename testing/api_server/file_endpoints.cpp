/*
 * Keeps served files in a map keyed by full request path and turns an entry into a reply. The
 * setters and the lookup take a bare name and add the prefix, while answering takes the path as
 * requested, so both meet on the same key. GET and HEAD share that answer, which lets a scripted
 * status, redirect or cut take effect on the next request.
 */
#include "file_endpoints.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>

namespace tandrell::testkit {

QString MediaFiles::path(const QString& name) {
    return QString::fromLatin1(kPrefix) + name;
}

// Replaces the entry as a whole, so a status or cut scripted earlier for this name is lost; script
// them after the file is put.
void MediaFiles::put(const QString& name, ServedMedia file) {
    files_[path(name)] = std::move(file);
}

const ServedMedia* MediaFiles::find(const QString& name) const {
    const auto found = files_.find(path(name));
    // The pointer leads into the map: adding other names leaves it valid, but a later put under
    // the same name changes what it shows.
    return found == files_.end() ? nullptr : &found->second;
}

void MediaFiles::putImage(const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    put(name, {buffer.data(), "image/png"});
}

void MediaFiles::putPage(const QString& name, const QString& title, const QString& description,
                         const QString& image) {
    QString html = QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">");
    // Values are HTML-escaped because they stand inside a quoted attribute; a quote in a title
    // would otherwise end it early.
    auto meta = [&html](const char* property, const QString& value) {
        if (!value.isEmpty())
            html += QStringLiteral("<meta property=\"%1\" content=\"%2\">")
                        .arg(QLatin1String(property), value.toHtmlEscaped());
    };
    meta("og:title", title);
    meta("og:description", description);
    meta("og:image", image);
    html += QStringLiteral("</head><body><p>page</p></body></html>");
    put(name, {html.toUtf8(), "text/html; charset=utf-8"});
}

void MediaFiles::putRedirect(const QString& name, const QString& target) {
    ServedMedia file;
    file.status = 302;
    file.redirectTo = target;
    put(name, file);
}

void MediaFiles::setStatus(const QString& name, int status) {
    // An unknown name gets a new entry here, so a status can be scripted without content: the
    // reply then has an empty body and the default type.
    files_[path(name)].status = status;
}

void MediaFiles::truncate(const QString& name, qsizetype bytes) {
    // Only the limit is stored and the bytes stay whole; a limit beyond the file's size sends all
    // of it.
    files_[path(name)].truncateAt = bytes;
}

ApiReply MediaFiles::answer(const QString& requested) const {
    const auto found = files_.find(requested);
    if (found == files_.end())
        return ApiReply::message(404, QStringLiteral("No such file"));
    const ServedMedia& file = found->second;
    ApiReply reply;
    reply.status = file.status;
    reply.contentType = file.contentType;
    // A redirect is sent without a body but with the entry's status, so setting another status
    // afterwards keeps the Location header.
    if (!file.redirectTo.isEmpty()) {
        reply.headers.emplace_back("Location", file.redirectTo.toUtf8());
        return reply;
    }
    reply.body = file.truncateAt ? file.bytes.left(*file.truncateAt) : file.bytes;
    return reply;
}

// The routes hold a pointer to `files`, which must outlive them; files added after registration
// are served too.
void registerFileEndpoints(ApiRouter& router, MediaFiles& files) {
    auto* f = &files;
    router.addPrefix(
        "GET", QString::fromLatin1(MediaFiles::kPrefix),
        [f](const ApiCall& c) { return f->answer(c.request.path); }, false);
    // The same status and type without a body.
    router.addPrefix(
        "HEAD", QString::fromLatin1(MediaFiles::kPrefix),
        [f](const ApiCall& c) {
            ApiReply reply = f->answer(c.request.path);
            reply.body.clear();
            return reply;
        },
        false);
}

}  // namespace tandrell::testkit
