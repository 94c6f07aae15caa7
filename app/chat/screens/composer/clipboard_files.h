#pragma once

#include "chat/engine/picked_file.h"

#include <QCoro/QCoroTask>
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>
#include <vector>

class QMimeData;

namespace tandrell::chat::screens {

// What a paste gives: files, else text exactly as read.
struct ClipboardPasteResult {
    std::vector<PickedFile> files;
    std::optional<QString> text;
    bool hasFiles() const { return !files.empty(); }
    bool hasText() const { return text.has_value() && !text->isEmpty(); }
};

// One image representation the clipboard and drops are read in, in the order they are tried.
struct ClipboardImageFormat {
    const char* mimeType;
    const char* windowsName;  // Qt's name for the registered Windows format; null when none
    const char* extension;    // of a temporary copy
};
const std::vector<ClipboardImageFormat>& clipboardImageFormats();

// One item of a clipboard or a drop: a file reference, or image data, with the name it suggests.
struct ClipboardItem {
    std::optional<QUrl> fileUri;
    // The first image representation offered, in table order.
    std::optional<ClipboardImageFormat> imageFormat;
    QByteArray imageBytes;
    std::optional<QString> suggestedName;
};

// Splits mime data into items: one per URL; without URLs one item of image data (a bare bitmap is
// encoded as PNG); none for anything else.
std::vector<ClipboardItem> clipboardItems(const QMimeData& data);

// Between the chat screens and the system clipboard and drops. No operation throws: every failure ends in
// an empty result or false, without a notice.
class ClipboardFiles {
public:
    // The system clipboard as files when it holds any, else as plain text.
    static QCoro::Task<ClipboardPasteResult> readPaste();
    static ClipboardPasteResult readPaste(const QMimeData* data);
    // Files for the items in their order: file references as they are (existing regular files only), image
    // data written to temporary files in the private folder; items that give no file are left out.
    static QCoro::Task<std::vector<PickedFile>> extractFilesFromReaders(std::vector<ClipboardItem> items);
    static std::vector<PickedFile> extractFiles(const std::vector<ClipboardItem>& items);
    // Puts an existing file on the clipboard as a file reference and its name as text.
    static bool copyFile(const QString& path, const QString& suggestedName);
    // Puts image bytes on the clipboard in the format of `mimeType` (case-insensitive); bytes of a type
    // outside the table are re-encoded to PNG, and bytes that are no image give false.
    static bool copyImageBytes(const QByteArray& bytes, const QString& mimeType,
                               const QString& suggestedName);

    // The folder of temporary copies, and the safe file name (without extension) for a suggested name.
    static QString temporaryFolder();
    static QString safeBaseName(const std::optional<QString>& suggestedName);
    // The clipboard format `mimeType` maps to.
    static const ClipboardImageFormat& imageFormatForMime(const QString& mimeType);
};

}  // namespace tandrell::chat::screens
