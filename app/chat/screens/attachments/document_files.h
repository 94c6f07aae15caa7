#pragma once

#include <QtCore/QString>

#include <optional>

namespace tandrell::chat::screens {

// Where fetched documents live and which of them may be opened.
class DocumentFiles {
public:
    // The name with every character outside A-Z, a-z, 0-9, ".", "_" and "-" replaced by "_"; never "." or
    // "..".
    static QString sanitizedName(const QString& name);
    // The document of `url` under its own folder (the SHA-256 of the address), with the sanitised name kept,
    // so two documents of one name never share a file. `folder` empty: the private temporary folder.
    static QString target(const QString& url, const QString& name, const QString& folder = {});
    // Only document types on the list of those that may open are handed to the system's opener, and never a
    // file with the executable bit: any other file (a program, a script, a shortcut, a help file...) only
    // shows its folder. The same list serves every platform.
    static bool mayOpen(const QString& path);
    // The badge of a file name: the part after the last "." in upper case, else "FILE".
    static QString badge(const QString& name);
};

}  // namespace tandrell::chat::screens
