/*
 * Builds a toast's XML by joining fixed markup with outside strings that have each passed through
 * escapeXml, for element text and attribute values alike. The escaping walks UTF-16 units: valid
 * surrogate pairs are copied whole, units that XML cannot carry are dropped, and the five markup
 * characters become entities.
 */
#include "platform/system/toast_xml.h"

namespace platform::system {
namespace {

// XML 1.0 carries tab, line feed and carriage return of the C0 controls, and no noncharacters U+FFFE/FFFF.
bool carried(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x20) {
        return u == 0x09 || u == 0x0A || u == 0x0D;
    }
    return u != 0xFFFE && u != 0xFFFF;
}

// The leading space lets calls be chained right after an element name. Only the value is escaped,
// so the name has to be a literal that is valid as it stands.
QString attribute(const char* name, const QString& value) {
    return QLatin1Char(' ') + QLatin1String(name) + QStringLiteral("=\"") + escapeXml(value) +
           QLatin1Char('"');
}

}  // namespace

QString escapeXml(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // U+1F600, for example, is the pair D83D DE00. Stepping past the second unit here keeps
        // the next turn from taking it for a lone surrogate and dropping it.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c).append(text.at(++i));
            continue;
        }
        if (c.isSurrogate() || !carried(c)) {
            continue;
        }
        // The input counts as plain text, so the ampersand of an entity already in it is escaped
        // again.
        switch (c.unicode()) {
            case u'&':
                out.append(QStringLiteral("&amp;"));
                break;
            case u'<':
                out.append(QStringLiteral("&lt;"));
                break;
            case u'>':
                out.append(QStringLiteral("&gt;"));
                break;
            case u'"':
                out.append(QStringLiteral("&quot;"));
                break;
            case u'\'':
                out.append(QStringLiteral("&apos;"));
                break;
            default:
                out.append(c);
        }
    }
    return out;
}

QString toastXml(const ToastContent& content) {
    QString image;
    if (!content.imageUri.isEmpty()) {
        image = QStringLiteral("<image") + attribute("placement", QStringLiteral("appLogoOverride")) +
                attribute("hint-crop", QStringLiteral("circle")) + attribute("src", content.imageUri) +
                attribute("alt", content.imageAlt) + QStringLiteral("/>");
    }
    return QStringLiteral("<toast") + attribute("launch", content.launchArguments) +
           QStringLiteral("><visual><binding template=\"ToastGeneric\"><text>") + escapeXml(content.title) +
           QStringLiteral("</text><text>") + escapeXml(content.body) + QStringLiteral("</text>") + image +
           QStringLiteral("</binding></visual></toast>");
}

}  // namespace platform::system
