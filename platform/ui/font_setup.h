#pragma once

#include <QtCore/QStringList>
#include <QtGui/QFont>

namespace platform::ui {

// Loads the fonts the application draws with from fixed files, so text looks the same on every
// machine, and makes them the application's default (text face first, colour emoji after it).
class FontSetup {
public:
    static constexpr int kDefaultPixelSize = 14;
    // The colour emoji face among the files.
    static constexpr const char* kEmojiFamily = "Noto Color Emoji";

    // The font files: DejaVu Sans (regular, bold) and Noto Color Emoji from the Debian packages.
    static QStringList fontFiles();
    // Returns the families that were loaded; files that are missing are skipped.
    static QStringList install();
    // `font` with the colour emoji face first, for text that is only emoji: a text face such as DejaVu Sans
    // has outlines of some emoji, which would look out of place among the coloured ones.
    static QFont emojiFirst(QFont font);
};

}  // namespace platform::ui
