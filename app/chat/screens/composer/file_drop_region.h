#pragma once

#include "chat/engine/picked_file.h"
#include "chat/screens/composer/clipboard_files.h"
#include "platform/async/lifetime.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <vector>

class QMimeData;

namespace tandrell::chat::screens {

class DropOverlay;

// Whether a drag may be dropped here: some item offers a local file or image data in one of the table's
// formats, and the source allows copying.
bool acceptsFileDrag(const QMimeData& data, Qt::DropActions possible);

// Makes `body` the conversation's drop region: while a usable drag is over it the overlay covers it; a drop
// turns the items into files (file references as they are, image data as temporary files) and hands them to
// `onFiles` when there are any and the body is still shown. Unusable drags are refused. Lives as a child of
// `body`.
class FileDropRegion : public QObject {
    Q_OBJECT
public:
    using FilesHandler = std::function<QCoro::Task<void>(std::vector<PickedFile> files)>;

    FileDropRegion(QWidget* body, FilesHandler onFiles);
    ~FileDropRegion() override;

    bool isDragging() const { return dragging_; }
    DropOverlay* overlay() const { return overlay_; }

Q_SIGNALS:
    // A drop has been handled (its files, if any, handed on).
    void dropHandled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDragging(bool dragging);
    QCoro::Task<void> takeDrop(std::vector<ClipboardItem> items);

    QWidget* body_;
    FilesHandler onFiles_;
    DropOverlay* overlay_;
    bool dragging_ = false;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

// The overlay over the drop region while dragging: the primary colour over the whole area and a bordered
// card with a cloud-upload icon, "Drop to send" and "Release to attach files to this conversation". It lets
// pointer events through.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tandrell::chat::screens
