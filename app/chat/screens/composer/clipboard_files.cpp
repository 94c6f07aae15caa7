/*
 * Turns clipboard and drop contents into picked files or plain text, and puts files and images
 * back on the clipboard. A paste runs in two steps: clipboardItems splits the mime data into items
 * without touching the disk, then extractFiles checks file references and writes image data to
 * temporary files. Text is looked at only when those steps give no file. Reading and copying
 * images share one format table, whose order sets both the reading preference and the fallback
 * format. The clipboard is reached through systemClipboard, which may give null, so its callers
 * handle that case.
 */
#include "chat/screens/composer/clipboard_files.h"

#include "platform/system/private_file.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QUuid>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

namespace tandrell::chat::screens {

namespace {

// Counts the base name only; the extension and a "-2" style suffix are added after the cut, so a
// final name can be somewhat longer.
constexpr int kMaxBaseNameLength = 100;
constexpr const char* kFolderName = "pasted-files";
constexpr const char* kWindowsMime = "application/x-qt-windows-mime;value=\"%1\"";
// Formats that carry the name an item suggests for its data.
constexpr const char* kMozillaNameMime = "application/x-moz-file-promise-dest-filename";
constexpr const char* kWindowsFileName = "FileNameW";

// Builds the mime name under which Qt exposes a registered Windows clipboard format: "PNG" becomes
// application/x-qt-windows-mime;value="PNG".
QString windowsMime(const char* name) {
    return QString::fromLatin1(kWindowsMime).arg(QLatin1String(name));
}

// Tries the Mozilla name first, then the Windows one. A format that is present but holds an empty
// name counts as absent, so the search goes on and may end with none.
std::optional<QString> suggestedNameOf(const QMimeData& data) {
    if (data.hasFormat(QString::fromLatin1(kMozillaNameMime))) {
        const QString name = QString::fromUtf8(data.data(QString::fromLatin1(kMozillaNameMime))).trimmed();
        if (!name.isEmpty()) {
            return name;
        }
    }
    const QString windows = windowsMime(kWindowsFileName);
    if (data.hasFormat(windows)) {
        const QByteArray bytes = data.data(windows);
        // The bytes are UTF-16, two per character, hence the halved size; a stray odd byte at the
        // end is dropped.
        QString name =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        // The data can carry a terminating null and bytes after it. Cutting at the first null
        // keeps them out of the name; without a null the full length stays.
        name.truncate(name.indexOf(QChar(0)) < 0 ? name.size() : name.indexOf(QChar(0)));
        if (!name.isEmpty()) {
            return name;
        }
    }
    return std::nullopt;
}

// Windows reserves these names for devices in any letter case, so a file could not be created
// under them as ordinary files are. The anchors make the whole name count: "con" matches,
// "console" does not.
bool isDeviceName(const QString& name) {
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[0-9]|LPT[0-9])$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return device.match(name).hasMatch();
}

// Accepts file URLs that point to an existing regular file. The name on disk wins over the
// suggested one, which serves only when the path yields no file name. The file is referenced where
// it lies, not copied.
std::optional<PickedFile> fileFromUri(const QUrl& uri, const std::optional<QString>& suggestedName) {
    if (!uri.isValid() || uri.scheme() != QLatin1String("file")) {
        return std::nullopt;
    }
    const QString path = uri.toLocalFile();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile()) {
        return std::nullopt;  // gone, a folder or no regular file
    }
    QString name = info.fileName();
    if (name.isEmpty()) {
        name = suggestedName.value_or(QStringLiteral("pasted-file"));
    }
    return PickedFile{info.absoluteFilePath(), name, info.size(), std::nullopt};
}

// Writes image bytes under a name unique among `taken`; none on any failure.
std::optional<PickedFile> writeTemporaryImage(const ClipboardItem& item, QSet<QString>& taken) {
    if (item.imageBytes.isEmpty() || !item.imageFormat) {
        return std::nullopt;
    }
    const QString base = ClipboardFiles::safeBaseName(item.suggestedName);
    const QString extension = QString::fromLatin1(item.imageFormat->extension);
    QString name = base + extension;
    // Counts up from 2 until the name is free: a second "photo.png" becomes "photo-2.png", a third
    // "photo-3.png".
    for (int n = 2; taken.contains(name); ++n) {
        name = QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
    }
    try {
        const QString folder = ClipboardFiles::temporaryFolder();
        platform::system::writeFileAtomically(folder, name, item.imageBytes);
        // Recorded only after the write succeeded, so a failed image does not use up its name for
        // the items that follow.
        taken.insert(name);
        return PickedFile{QDir(folder).filePath(name), name, item.imageBytes.size(), std::nullopt};
    } catch (const platform::system::PrivateFileError&) {
        return std::nullopt;  // no private folder, or a full disk
    }
}

// QGuiApplication::clipboard needs a GUI application object. With a plain QCoreApplication, or
// with none, this gives null instead of calling it.
QClipboard* systemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr
               ? QGuiApplication::clipboard()
               : nullptr;
}

}  // namespace

const std::vector<ClipboardImageFormat>& clipboardImageFormats() {
    // The order matters in three ways: reading takes the first format that has data,
    // imageFormatForMime takes JPEG from index 1, and the first entry, PNG, is both its fallback
    // and the format of encoded bitmaps.
    static const std::vector<ClipboardImageFormat> formats{
        {"image/png", "PNG", ".png"}, {"image/jpeg", "JFIF", ".jpg"},  {"image/webp", nullptr, ".webp"},
        {"image/gif", "GIF", ".gif"}, {"image/tiff", "TIFF", ".tiff"},
    };
    return formats;
}

std::vector<ClipboardItem> clipboardItems(const QMimeData& data) {
    std::vector<ClipboardItem> items;
    const std::optional<QString> suggested = suggestedNameOf(data);
    // URLs win over image data: when a copied file is offered along with a picture of it, the file
    // itself is taken. URLs of other schemes become items too and are dropped later by
    // fileFromUri.
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            items.push_back(ClipboardItem{url, std::nullopt, {}, suggested});
        }
        return items;
    }
    for (const ClipboardImageFormat& format : clipboardImageFormats()) {
        // The standard mime type is tried before the Windows name. A format without a Windows name
        // yields an empty string here, which the next check skips.
        for (const QString& mime : {QString::fromLatin1(format.mimeType),
                                    format.windowsName ? windowsMime(format.windowsName) : QString()}) {
            if (!mime.isEmpty() && data.hasFormat(mime)) {
                const QByteArray bytes = data.data(mime);
                // A format can be announced and still deliver nothing; the search then continues
                // with the next name or format.
                if (!bytes.isEmpty()) {
                    items.push_back(ClipboardItem{std::nullopt, format, bytes, suggested});
                    return items;
                }
            }
        }
    }
    if (data.hasImage()) {
        // A bare bitmap (what screenshot tools on Windows give): kept as PNG.
        const QImage image = qvariant_cast<QImage>(data.imageData());
        QByteArray png;
        QBuffer buffer(&png);
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
            items.push_back(ClipboardItem{std::nullopt, clipboardImageFormats().front(), png, suggested});
        }
    }
    return items;
}

QString ClipboardFiles::temporaryFolder() {
    return QDir(platform::system::privateTemporaryDirectory()).filePath(QString::fromLatin1(kFolderName));
}

// Reduces a suggested name to something usable as a file name on the supported systems. For
// example "C:\pics\my cat.v2.png" loses its folders, then its last extension, and ends as
// "my_cat.v2". A name that leaves nothing usable is replaced by a random one.
QString ClipboardFiles::safeBaseName(const std::optional<QString>& suggestedName) {
    QString name = suggestedName.value_or(QString());
    // Only the last part of a path, whichever separator it uses.
    name = name.mid(std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at position 0 starts a hidden file's name rather than an extension, so ".png" is not
    // cut to nothing here; the check for a leading dot below replaces it.
    if (dot > 0) {
        name.truncate(dot);
    }
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._\\-]"));
    name.replace(unsafe, QStringLiteral("_"));
    name.truncate(kMaxBaseNameLength);
    // Runs after the length cut, because that cut can itself leave a dot at the end, and Windows
    // drops trailing dots from file names.
    while (!name.isEmpty() && (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))) {
        name.chop(1);
    }
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.startsWith('.') ||
        isDeviceName(name)) {
        return QStringLiteral("clipboard-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    return name;
}

std::vector<PickedFile> ClipboardFiles::extractFiles(const std::vector<ClipboardItem>& items) {
    std::vector<PickedFile> files;
    // Shared by the items of one call, so two images with the same suggested name do not overwrite
    // each other.
    QSet<QString> taken;
    for (const ClipboardItem& item : items) {
        std::optional<PickedFile> file;
        if (item.fileUri) {
            file = fileFromUri(*item.fileUri, item.suggestedName);
        } else if (item.imageFormat) {
            file = writeTemporaryImage(item, taken);
        }
        if (file) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

QCoro::Task<std::vector<PickedFile>> ClipboardFiles::extractFilesFromReaders(
    std::vector<ClipboardItem> items) {
    co_return extractFiles(items);
}

ClipboardPasteResult ClipboardFiles::readPaste(const QMimeData* data) {
    if (data == nullptr) {
        return {};
    }
    ClipboardPasteResult result;
    result.files = extractFiles(clipboardItems(*data));
    // Files and text exclude each other in the result. A copied web link gives no file, so it goes
    // on to the text below.
    if (!result.files.empty()) {
        return result;
    }
    if (data->hasText() && !data->text().isEmpty()) {
        result.text = data->text();
    }
    return result;
}

QCoro::Task<ClipboardPasteResult> ClipboardFiles::readPaste() {
    QClipboard* clipboard = systemClipboard();
    co_return readPaste(clipboard != nullptr ? clipboard->mimeData(QClipboard::Clipboard) : nullptr);
}

bool ClipboardFiles::copyFile(const QString& path, const QString& suggestedName) {
    const QFileInfo info(path);
    QClipboard* clipboard = systemClipboard();
    if (!info.exists() || !info.isFile() || clipboard == nullptr) {
        return false;
    }
    // The clipboard takes ownership of this object in setMimeData, so it is not deleted here.
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(info.absoluteFilePath())});
    data->setText(suggestedName);
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return true;
}

// Treats "image/jpg" as an alias of JPEG. A type outside the table gets PNG, so a caller that must
// tell a real match from this fallback has to compare the types itself, as copyImageBytes does.
const ClipboardImageFormat& ClipboardFiles::imageFormatForMime(const QString& mimeType) {
    const QString lower = mimeType.toLower();
    const auto& formats = clipboardImageFormats();
    if (lower == QLatin1String("image/jpeg") || lower == QLatin1String("image/jpg")) {
        return formats[1];
    }
    for (const ClipboardImageFormat& format : formats) {
        if (lower == QLatin1String(format.mimeType)) {
            return format;
        }
    }
    return formats.front();
}

bool ClipboardFiles::copyImageBytes(const QByteArray& bytes, const QString& mimeType,
                                    const QString& suggestedName) {
    QClipboard* clipboard = systemClipboard();
    if (bytes.isEmpty() || clipboard == nullptr) {
        return false;
    }
    const ClipboardImageFormat& format = imageFormatForMime(mimeType);
    const QString lower = mimeType.toLower();
    QByteArray written = bytes;
    // Tells a match from the PNG fallback. "image/bmp" maps to PNG but differs from "image/png",
    // so its bytes are re-encoded; "image/jpg" is named apart because the table spells it
    // "image/jpeg".
    const bool inTable = lower == QLatin1String("image/jpg") || lower == QLatin1String(format.mimeType);
    if (!inTable) {
        // PNG bytes stay as they are; anything else is re-encoded so the label tells the truth.
        const QImage image = QImage::fromData(bytes);
        if (image.isNull()) {
            return false;
        }
        written.clear();
        QBuffer buffer(&written);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
            return false;
        }
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(format.mimeType), written);
#ifdef Q_OS_WIN
    // Offers the same bytes under the registered Windows name too, for programs that look for that
    // instead of the mime type.
    if (format.windowsName != nullptr) {
        data->setData(windowsMime(format.windowsName), written);
    }
#endif
    if (!suggestedName.isEmpty()) {
        data->setData(QString::fromLatin1(kMozillaNameMime), suggestedName.toUtf8());
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
    return true;
}

}  // namespace tandrell::chat::screens
