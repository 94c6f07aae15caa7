#pragma once

#include "api_reply.h"
#include "api_router.h"

#include <QtCore/QSize>
#include <QtGui/QColor>

#include <map>
#include <optional>

namespace tandrell::testkit {

// One file the double serves under "/media/", with what a test scripts about it.
struct ServedMedia {
    QByteArray bytes;
    QByteArray contentType = "application/octet-stream";
    int status = 200;
    std::optional<qsizetype> truncateAt;  // only this many bytes are sent
    QString redirectTo;                   // a path or an address; answered with 302
};

// Chat media and pages for link previews, without a session: images, Open Graph pages, redirects,
// scripted statuses and cut bodies. Requests are recorded with their headers like every other request.
class MediaFiles {
public:
    static constexpr const char* kPrefix = "/media/";

    // The path of a name ("/media/<name>").
    static QString path(const QString& name);
    void put(const QString& name, ServedMedia file);
    const ServedMedia* find(const QString& name) const;
    // A PNG of one colour.
    void putImage(const QString& name, QSize size, QColor color);
    // An HTML page with Open Graph title, description and image (each left out when empty).
    void putPage(const QString& name, const QString& title, const QString& description, const QString& image);
    void putRedirect(const QString& name, const QString& target);
    void setStatus(const QString& name, int status);
    void truncate(const QString& name, qsizetype bytes);

    ApiReply answer(const QString& path) const;

private:
    std::map<QString, ServedMedia> files_;
};

void registerFileEndpoints(ApiRouter& router, MediaFiles& files);

}  // namespace tandrell::testkit
