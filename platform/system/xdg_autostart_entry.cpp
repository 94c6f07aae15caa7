/*
 * Starts a program at login by writing a desktop entry into an autostart folder, and reads that
 * file back to tell whether the entry is on. setup() stores the spec that yields both the file
 * name and the Exec line, so it has to come before enable() and isEnabled(). The entry is replaced
 * in one step on commit, so a failed write leaves the earlier one as it was.
 */
#include "platform/system/xdg_autostart_entry.h"

#include "platform/system/private_file.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <stdexcept>

namespace platform::system {

XdgAutostartEntry::XdgAutostartEntry(QString folder)
    : folder_(folder.isEmpty() ? userAutostartFolder() : std::move(folder)) {}

QString XdgAutostartEntry::userAutostartFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

QString XdgAutostartEntry::fileNameFor(const QString& appName) {
    QString name;
    for (QChar c : appName) {
        // isLetterOrNumber() also accepts letters outside ASCII, which the comparison with 128
        // turns away: "Größe App" becomes "Gr__e_App". Slashes are replaced too, which keeps the
        // result a single path component.
        bool plain = (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' || c == u'_' || c == u'.';
        name += plain ? c : QChar(u'_');
    }
    // Dots alone would name the folder or its parent.
    if (name.isEmpty() || name.count(u'.') == name.size()) {
        name = QStringLiteral("Tandrell");
    }
    return name + QStringLiteral(".desktop");
}

// Escapes in two layers, the inner one first: /opt/a$b becomes /opt/a\$b in the loop and
// /opt/a\\$b after the replacement. A single backslash in the path ends up as four.
QString XdgAutostartEntry::execLine(const QString& program) {
    QString quoted;
    for (QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    // The value itself is a string of the desktop-entry format, where a backslash is escaped once more.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    return u'"' + quoted + u'"';
}

QString XdgAutostartEntry::filePath() const {
    return folder_ + u'/' + fileNameFor(spec_.appName);
}

void XdgAutostartEntry::setup(const LoginItemSpec& spec) {
    if (spec.appPath.isEmpty()) {
        throw std::invalid_argument("The login item needs the program's path");
    }
    spec_ = spec;
}

bool XdgAutostartEntry::isEnabled() {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        QStringView trimmed = line.trimmed();
        if (trimmed == u"Hidden=true" || trimmed == u"X-GNOME-Autostart-enabled=false") {
            return false;
        }
    }
    return true;
}

void XdgAutostartEntry::enable() {
    // The folder has to come first, as QSaveFile does not create missing folders.
    if (!makePrivateFolder(folder_)) {
        throw std::runtime_error("Cannot create " + folder_.toStdString());
    }
    QSaveFile file(filePath());
    // Once open, the permissions are those of the new file that replaces the old one on commit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        throw std::runtime_error("Cannot write " + filePath().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
    QString name = spec_.appName;
    // A line feed would end the Name line and let the rest of the name be read as further keys.
    name.replace(u'\n', u' ');
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + name +
                         QStringLiteral("\nExec=") + execLine(spec_.appPath) +
                         QStringLiteral("\nTerminal=false\nX-GNOME-Autostart-enabled=true\n");
    // The result needs no check here: QSaveFile remembers a write error, and commit() then fails.
    file.write(text.toUtf8());
    if (!file.commit()) {
        throw std::runtime_error("Cannot write " + filePath().toStdString() + ": " +
                                 file.errorString().toStdString());
    }
}

}  // namespace platform::system
