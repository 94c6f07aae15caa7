/*
 * Lets the user choose files in a Qt dialog and returns them as a list, without blocking the event
 * loop. pickFiles() builds the dialog's filter from the request through pickerNameFilter(), then
 * waits as a coroutine for the dialog to finish. An empty list stands for a cancelled choice.
 */
#include "chat/screens/composer/file_picker.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QFileDialog>

#include <qcoro/qcorosignal.h>

namespace tandrell::chat::screens {

QString pickerFileTypeName(PickerFileType type) {
    switch (type) {
        case PickerFileType::image:
            return QStringLiteral("image");
        case PickerFileType::video:
            return QStringLiteral("video");
        case PickerFileType::custom:
            break;
    }
    return QStringLiteral("custom");
}

QStringList pickerImageExtensions() {
    return {QStringLiteral("bmp"), QStringLiteral("gif"), QStringLiteral("jpeg"),
            QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp")};
}

QStringList pickerVideoExtensions() {
    return {QStringLiteral("avi"), QStringLiteral("flv"),  QStringLiteral("mkv"),  QStringLiteral("mov"),
            QStringLiteral("mp4"), QStringLiteral("mpeg"), QStringLiteral("webm"), QStringLiteral("wmv")};
}

// Only the custom type uses the request's own extensions: pdf and txt give "Files (*.pdf *.txt)".
// For images and videos the fixed lists above apply.
QString pickerNameFilter(const FilePickerRequest& request) {
    QStringList extensions;
    QString label;
    switch (request.type) {
        case PickerFileType::image:
            extensions = pickerImageExtensions();
            label = QStringLiteral("Images");
            break;
        case PickerFileType::video:
            extensions = pickerVideoExtensions();
            label = QStringLiteral("Videos");
            break;
        case PickerFileType::custom:
            extensions = request.extensions;
            label = QStringLiteral("Files");
            break;
    }
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns.push_back(QStringLiteral("*.") + extension);
    }
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::vector<PickedFile>> QtFilePicker::pickFiles(QWidget* parent, FilePickerRequest request) {
    // Deleted once read, not on close: delete-on-close would remove it before the queued resumption
    // below reaches it, and this coroutine would never go on.
    QPointer<QFileDialog> dialog = new QFileDialog(parent, request.title);
    // Runs on each way out of the coroutine. The guard holds its own QPointer, which turns null if
    // the parent has already deleted the dialog.
    const auto dispose = qScopeGuard([dialog] {
        if (dialog)
            dialog->deleteLater();
    });
    dialog->setFileMode(request.allowMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(pickerNameFilter(request));
    dialog->setWindowModality(Qt::WindowModal);
    // open() returns at once, so the result arrives through the finished signal awaited below.
    dialog->open();
    QFileDialog* watched = dialog.data();
    const int outcome = co_await qCoro(watched, &QDialog::finished);
    std::vector<PickedFile> files;
    // The dialog is a child of the parent widget and may have gone with it during the wait; that
    // counts as a cancelled choice.
    if (outcome != QDialog::Accepted || !dialog) {
        co_return files;
    }
    for (const QString& path : dialog->selectedFiles()) {
        const QFileInfo info(path);
        // Leaves out directories and paths that no longer exist.
        if (info.isFile()) {
            files.push_back(PickedFile{info.absoluteFilePath(), info.fileName(), info.size(), std::nullopt});
        }
    }
    co_return files;
}

}  // namespace tandrell::chat::screens
