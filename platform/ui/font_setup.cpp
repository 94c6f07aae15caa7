/*
 * Builds the application's default font from a fixed list of files and can put emoji faces ahead
 * of text faces. Families are collected in file order, and Qt tries them in that order when it
 * looks for a glyph, so the order of the list decides which face draws a character. Qt's font
 * database needs a QGuiApplication, so one must exist before the fonts are installed.
 */
#include "platform/ui/font_setup.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>

#include <algorithm>

namespace platform::ui {

QStringList FontSetup::fontFiles() {
    return {
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"),
        QStringLiteral("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"),
    };
}

QStringList FontSetup::install() {
    QStringList families;
    for (const QString& file : fontFiles()) {
        if (!QFileInfo::exists(file)) {
            continue;
        }
        const int id = QFontDatabase::addApplicationFont(file);
        for (const QString& family : QFontDatabase::applicationFontFamilies(id)) {
            // Regular and bold files can report the same family, which the fallback list needs
            // once.
            if (!families.contains(family)) {
                families.push_back(family);
            }
        }
    }
    // When nothing was loaded, Qt's own default font stays in place.
    if (!families.isEmpty()) {
        QFont font;
        font.setFamilies(families);
        font.setPixelSize(kDefaultPixelSize);
        font.setStyleHint(QFont::SansSerif);
        QGuiApplication::setFont(font);
    }
    return families;
}

QFont FontSetup::emojiFirst(QFont font) {
    QStringList families = font.families();
    // Stable, so the fallback order within the emoji faces and within the text faces stays as it
    // was.
    std::stable_partition(families.begin(), families.end(), [](const QString& family) {
        return family.contains(QLatin1String("emoji"), Qt::CaseInsensitive);
    });
    const QString emojiFace = QString::fromLatin1(kEmojiFamily);
    if (!families.contains(emojiFace))
        families.prepend(emojiFace);
    font.setFamilies(families);
    return font;
}

}  // namespace platform::ui
