/*
 * Watches a widget's drag events through an event filter, answers them, and turns a drop into
 * files for a handler. The answer to the drag source is given at once in eventFilter(), while
 * takeDrop() goes on as a coroutine and may still be waiting when the region is destroyed.
 * dragging_ follows the drag and decides whether the overlay is visible.
 */
#include "chat/screens/composer/file_drop_region.h"

#include "chat/screens/composer/clipboard_files.h"
#include "platform/async/spawn.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QMimeData>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

namespace tandrell::chat::screens {

namespace {

constexpr int kIconSize = 56;

}  // namespace

// Runs for each enter, move and drop, so it looks only at the formats and URLs offered and does
// not read image data.
bool acceptsFileDrag(const QMimeData& data, Qt::DropActions possible) {
    if (!(possible & Qt::CopyAction)) {
        return false;
    }
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) {
            return true;
        }
    }
    for (const ClipboardImageFormat& format : clipboardImageFormats()) {
        // An image may be offered under its MIME type or, on Windows, under a native clipboard
        // format name, which Qt wraps in this longer form.
        if (data.hasFormat(QString::fromLatin1(format.mimeType)) ||
            (format.windowsName != nullptr &&
             data.hasFormat(QStringLiteral("application/x-qt-windows-mime;value=\"%1\"")
                                .arg(QLatin1String(format.windowsName))))) {
            return true;
        }
    }
    return false;
}

FileDropRegion::FileDropRegion(QWidget* body, FilesHandler onFiles)
    : QObject(body), body_(body), onFiles_(std::move(onFiles)), overlay_(new DropOverlay(body)) {
    // Hidden explicitly, as a child widget would otherwise appear together with its parent.
    overlay_->hide();
    body_->setAcceptDrops(true);
    body_->installEventFilter(this);
}

FileDropRegion::~FileDropRegion() {
    // Ended before any member goes, so a takeDrop() that resumes later finds its token gone and
    // leaves the members alone.
    lifetime_.end();
}

void FileDropRegion::setDragging(bool dragging) {
    if (dragging_ == dragging) {
        return;
    }
    dragging_ = dragging;
    if (dragging) {
        // The overlay is raised each time because siblings added to the body since then would
        // otherwise cover it.
        overlay_->setGeometry(body_->rect());
        overlay_->raise();
    }
    overlay_->setVisible(dragging);
}

bool FileDropRegion::eventFilter(QObject* watched, QEvent* event) {
    if (watched != body_) {
        return false;
    }
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData() == nullptr || !acceptsFileDrag(*drag->mimeData(), drag->possibleActions())) {
                drag->setDropAction(Qt::IgnoreAction);
                drag->ignore();
                return true;
            }
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            if (event->type() == QEvent::DragEnter && body_->isVisible()) {
                setDragging(true);
            }
            return true;
        }
        case QEvent::DragLeave:
            setDragging(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop ends the drag without a DragLeave, so the overlay has to be hidden here as
            // well.
            setDragging(false);
            if (drop->mimeData() == nullptr || !acceptsFileDrag(*drop->mimeData(), drop->possibleActions())) {
                drop->ignore();
                return true;
            }
            // Answering with a copy, even when the source proposed a move, keeps the source from
            // treating its files as moved away.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // The items are read now, while the drop's data is still there; the rest runs after the answer.
            platform::async::spawn(takeDrop(clipboardItems(*drop->mimeData())), "file drop");
            return true;
        }
        // Returns false, unlike the drag cases, so that the body still handles its own resize.
        case QEvent::Resize:
            overlay_->setGeometry(body_->rect());
            return false;
        default:
            return false;
    }
}

QCoro::Task<void> FileDropRegion::takeDrop(std::vector<ClipboardItem> items) {
    auto alive = lifetime_.token();
    QCoro::Task<std::vector<PickedFile>> extracting =
        ClipboardFiles::extractFilesFromReaders(std::move(items));
    std::vector<PickedFile> files = co_await extracting;
    // The region may have been destroyed during the wait, so the token is checked before a member
    // is used; the same holds after the handler.
    if (alive.gone("extractFilesFromReaders")) {
        co_return;
    }
    if (!files.empty() && body_->isVisible() && onFiles_) {
        // The local copy keeps the callable alive while its coroutine runs, even if the region and
        // onFiles_ are destroyed meanwhile.
        FilesHandler handler = onFiles_;
        QCoro::Task<void> handing = handler(std::move(files));
        co_await handing;
        if (alive.gone("onFiles")) {
            co_return;
        }
    }
    Q_EMIT dropHandled();
}

DropOverlay::DropOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void DropOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(this);
    const QColor primary = theme.colorScheme.primary;
    QColor tint = primary;
    tint.setAlphaF(0.12);
    painter.fillRect(rect(), tint);

    // Leaves a margin of 24 px on narrow bodies and stops growing at 420: a width of 400 gives a
    // card of 352, a width of 900 gives 420.
    const QSize cardSize(std::min(width() - 48, 420), 200);
    const QRectF card(QPointF((width() - cardSize.width()) / 2.0, (height() - cardSize.height()) / 2.0),
                      cardSize);
    QPainterPath box;
    box.addRoundedRect(card, 16, 16);
    painter.fillPath(box, theme.colorScheme.surface);
    painter.setPen(QPen(primary, 2));
    painter.drawPath(box);

    const QPixmap icon = platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_cloud_upload.svg"),
                                                       primary, kIconSize, devicePixelRatioF());
    painter.drawPixmap(QPointF(card.center().x() - kIconSize / 2.0, card.top() + 28), icon);
    QFont title = font();
    title.setPixelSize(18);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(theme.colorScheme.onSurface);
    painter.drawText(QRectF(card.left(), card.top() + 96, card.width(), 28), Qt::AlignCenter,
                     QStringLiteral("Drop to send"));
    QFont hint = font();
    hint.setPixelSize(14);
    painter.setFont(hint);
    QColor secondary = theme.colorScheme.onSurface;
    secondary.setAlphaF(0.7);
    painter.setPen(secondary);
    painter.drawText(QRectF(card.left() + 12, card.top() + 130, card.width() - 24, 40),
                     Qt::AlignCenter | Qt::TextWordWrap,
                     QStringLiteral("Release to attach files to this conversation"));
}

}  // namespace tandrell::chat::screens
