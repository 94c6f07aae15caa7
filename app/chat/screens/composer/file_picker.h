#pragma once

#include "chat/engine/picked_file.h"

#include <QCoro/QCoroTask>
#include <QtCore/QStringList>

#include <vector>

class QWidget;

namespace tandrell::chat::screens {

// What the system picker filters by: its own lists for images and videos, or the given extensions.
enum class PickerFileType { custom, image, video };
QString pickerFileTypeName(PickerFileType type);

struct FilePickerRequest {
    QString title;
    PickerFileType type = PickerFileType::custom;
    QStringList extensions;  // only for the custom type
    bool allowMultiple = true;
};

// The picker's own extension lists.
QStringList pickerImageExtensions();
QStringList pickerVideoExtensions();
// The name filter the picker shows for a request ("Files (*.pdf *.docx)").
QString pickerNameFilter(const FilePickerRequest& request);

// The system's file picker; tests give their own.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen files (path, name, size), empty when the user cancels.
    virtual QCoro::Task<std::vector<PickedFile>> pickFiles(QWidget* parent, FilePickerRequest request) = 0;
};

// Over QFileDialog, opened window-modal.
class QtFilePicker : public FilePicker {
public:
    QCoro::Task<std::vector<PickedFile>> pickFiles(QWidget* parent, FilePickerRequest request) override;
};

}  // namespace tandrell::chat::screens
