/*
 * Turns a web page into the title, text and picture of a link card. The parser scans the page with
 * regular expressions instead of building a document tree, collects the meta values by name and
 * picks the first usable one for each part of the card. The fetcher loads the page, parses it,
 * then loads the image it names under the same host rules. A failed page ends the preview, while a
 * failed image only removes the picture.
 */
#include "platform/ui/link_preview.h"

#include "platform/ui/image_loader.h"

#include <QtCore/QRegularExpression>

#include <map>

namespace platform::ui {
namespace {

constexpr qsizetype kMaximumTextLength = 500;

QString decodeEntities(const QString& text) {
    // The digit counts are bounded, so the number always fits an unsigned int; the closing
    // semicolon is required.
    static const QRegularExpression entity(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});"));
    static const std::map<QString, QString> named{{"amp", "&"},  {"lt", "<"},
                                                  {"gt", ">"},   {"quot", "\""},
                                                  {"apos", "'"}, {"nbsp", QString(QChar(0xA0))}};
    QString out;
    qsizetype position = 0;
    // One pass over the source text, so decoded output is not decoded again: "&amp;lt;" becomes
    // "&lt;", not "<".
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(text).mid(position, m.capturedStart() - position);
        const QString name = m.captured(1);
        // Starts as the entity itself, so an unknown name or a refused number stays as it was
        // written.
        QString replacement = m.captured(0);
        if (name.startsWith(u'#')) {
            bool ok = false;
            // "#x41" drops two characters and reads 41 in base 16, "#65" drops one and reads base
            // 10; both give 65, "A".
            const uint code = name.size() > 1 && (name[1] == u'x' || name[1] == u'X')
                                  ? name.mid(2).toUInt(&ok, 16)
                                  : name.mid(1).toUInt(&ok, 10);
            // Zero, values past the end of Unicode and lone surrogates are not characters, so they
            // are not converted.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        } else if (const auto found = named.find(name.toLower()); found != named.end()) {
            replacement = found->second;
        }
        out += replacement;
        position = m.capturedEnd();
    }
    out += QStringView(text).mid(position);
    return out;
}

QString plain(const QString& raw) {
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // Decoding comes first so that white space written as an entity is collapsed too: "a&#10; b"
    // becomes "a b".
    QString text = decodeEntities(raw);
    text.replace(space, QStringLiteral(" "));
    return text.trimmed().left(kMaximumTextLength);
}

// The attributes of one tag, names lower-cased.
std::map<QString, QString> attributes(const QString& tag) {
    // Group 2 is a double-quoted value, group 3 a single-quoted one and group 4 an unquoted one;
    // one of them takes part in each match.
    static const QRegularExpression attribute(
        QStringLiteral("([a-zA-Z_:][-a-zA-Z0-9_:.]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"));
    std::map<QString, QString> out;
    auto it = attribute.globalMatch(tag);
    while (it.hasNext()) {
        const auto m = it.next();
        QString value = m.captured(2);
        // The start is -1 for a group that took no part, which tells an empty quoted value from an
        // absent one.
        if (m.capturedStart(3) >= 0)
            value = m.captured(3);
        if (m.capturedStart(4) >= 0)
            value = m.captured(4);
        // emplace does not overwrite, so the first of repeated attributes counts.
        out.emplace(m.captured(1).toLower(), value);
    }
    return out;
}

}  // namespace

LinkPreview parseLinkPreviewPage(const QByteArray& html, const QUrl& page) {
    const QString text = QString::fromUtf8(html);
    static const QRegularExpression meta(QStringLiteral("<meta\\b[^>]*>"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression title(QStringLiteral("<title[^>]*>([\\s\\S]*?)</title>"),
                                          QRegularExpression::CaseInsensitiveOption);
    std::map<QString, QString> found;  // the first value of each name
    auto it = meta.globalMatch(text);
    while (it.hasNext()) {
        const auto tag = attributes(it.next().captured(0));
        // Open Graph tags carry their key in "property", the ordinary description in "name";
        // "property" wins when a tag has both.
        const auto key = tag.count(QStringLiteral("property")) ? tag.at(QStringLiteral("property"))
                         : tag.count(QStringLiteral("name"))   ? tag.at(QStringLiteral("name"))
                                                               : QString();
        const auto content = tag.find(QStringLiteral("content"));
        if (!key.isEmpty() && content != tag.end())
            found.emplace(key.toLower(), content->second);
    }
    // A value that is blank once cleaned is passed over, so an empty og:title still lets
    // twitter:title be used.
    auto first = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            if (const auto f = found.find(QString::fromLatin1(key));
                f != found.end() && !plain(f->second).isEmpty())
                return plain(f->second);
        return QString();
    };
    LinkPreview preview;
    preview.url = page;
    preview.title = first({"og:title", "twitter:title"});
    if (preview.title.isEmpty()) {
        if (const auto m = title.match(text); m.hasMatch())
            preview.title = plain(m.captured(1));
    }
    preview.description = first({"og:description", "twitter:description", "description"});
    const QString image = first({"og:image", "og:image:url", "twitter:image"});
    // For a page at /a/b, the image "c.png" resolves to /a/c.png on the same host, and a full
    // address stays as it is.
    if (!image.isEmpty())
        preview.imageUrl = page.resolved(QUrl(image));
    return preview;
}

LinkPreviewFetcher::LinkPreviewFetcher(MediaFetcher& fetcher, LinkPreviewLimits limits)
    : fetcher_(fetcher), images_(fetcher), limits_(limits) {}

LinkPreviewFetcher& LinkPreviewFetcher::instance() {
    static LinkPreviewFetcher fetcher(MediaFetcher::instance());
    return fetcher;
}

// The address is taken by value because the coroutine still needs it after its caller's argument
// may be gone.
QCoro::Task<std::optional<LinkPreview>> LinkPreviewFetcher::fetch(QUrl url) {
    MediaFetchOptions options;
    options.maximumBytes = LinkPreviewLimits::kPageBytes;
    options.timeLimit = limits_.timeLimit;
    options.maximumRedirects = LinkPreviewLimits::kRedirects;
    // The options default to allowing private hosts, so this must be set here; the image load
    // below reuses the same options, and the page chooses that address.
    options.allowPrivateHosts = false;
    options.reachablePrivateEndpoints = limits_.reachablePrivateEndpoints;
    MediaFetcher& fetcher = fetcher_;
    // This refers to a member, so the fetcher object must outlive the running task.
    ImageLoader& images = images_;
    LinkPreview preview;
    try {
        QCoro::Task<QByteArray> page = fetcher.fetch(url, options);
        const QByteArray html = co_await page;
        preview = parseLinkPreviewPage(html, url);
    } catch (const MediaFetchError&) {
        co_return std::nullopt;
    }
    if (preview.imageUrl.isValid()) {
        // Only the byte cap changes for the image. The time limit is a duration, not a deadline,
        // so the image is not handed just what the page left over.
        options.maximumBytes = LinkPreviewLimits::kImageBytes;
        // Decoded no larger than the card shows it; the preview carries it to the painter.
        static constexpr QSize kShown{400, 400};
        try {
            QCoro::Task<QImage> loading = images.load(preview.imageUrl, kShown, options);
            preview.image = co_await loading;
            preview.imageSize = preview.image.size();
        } catch (const MediaFetchError&) {
            // The text found so far is kept. The image size is still invalid here, so a page that
            // offered only this image has no card and gives none below.
            preview.imageUrl = QUrl();
        }
    }
    if (!preview.hasCard())
        co_return std::nullopt;
    co_return preview;
}

}  // namespace platform::ui
