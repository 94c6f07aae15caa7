/*
 * Decides what one message attachment shows, paints the forms that need no picture or player, and
 * turns a first showing or a tap into a fetch or an open. paint() and tap() both branch on form(),
 * which looks the attachment up through live() each time instead of remembering a state. Fetches
 * get updater(), which hands each change to the engine, so nothing here stores progress. shown()
 * stands apart: it runs once, on the bubble's copy alone.
 */
#include "chat/screens/attachments/unified_file_viewer.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/attachments/document_files.h"
#include "platform/async/spawn.h"
#include "platform/ui/svg_icon.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace tandrell::chat::screens {
namespace {

// A missing text and an empty one count the same, so an empty path never passes for a file.
bool present(const std::optional<std::string>& text) {
    return text && !text->empty();
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Without a translator the bare key is shown and the error text is dropped.
QString translated(const AttachmentActions& actions, const QString& key, const QString& error = {}) {
    return actions.translate ? actions.translate(key, error) : key;
}

// Only the width sets the icon's size, so the box should be square. The source rectangle spans the
// whole pixmap in its own pixels, which scales it into the box at any device pixel ratio.
void drawIcon(QPainter& painter, const QString& path, const QRectF& box, const QColor& color, double dpr) {
    const QPixmap pixmap = platform::ui::SvgIcon::pixmap(path, color, int(box.width()), dpr);
    painter.drawPixmap(box, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

// Draws a still three-quarter ring. Qt counts arc angles in sixteenths of a degree, so it starts
// at twelve o'clock and the negative span runs clockwise to nine. A rect 30 high gives a diameter
// of 22; from 36 up it stays at 28.
void paintSpinner(QPainter& painter, const QRectF& rect, const QColor& color) {
    const double diameter = std::min(28.0, rect.height() - 8);
    const QRectF ring(rect.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
    painter.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ring, 90 * 16, -270 * 16);
}

}  // namespace

// The chat and the opener are held by reference and must outlive the viewer. The message id and
// index together are the key for every later lookup.
UnifiedFileViewer::UnifiedFileViewer(ChatCubit& chat, DocumentOpener& documents, Media media,
                                     core::models::JsonValue messageId, int mediaIndex, bool isMine)
    : chat_(chat),
      documents_(documents),
      media_(std::move(media)),
      messageId_(std::move(messageId)),
      index_(mediaIndex),
      isMine_(isMine) {}

// Returns a copy, so the result stays valid when the thread changes. The first message with the id
// settles the answer: if its media list is missing or too short for the index, the search stops
// there with nothing.
std::optional<UnifiedFileViewer::Media> UnifiedFileViewer::live() const {
    for (const auto& message : chat_.state().selectedConversationMessages) {
        if (message.id != messageId_)
            continue;
        if (!message.media || index_ < 0 || index_ >= int(message.media->size()))
            return std::nullopt;
        return (*message.media)[std::size_t(index_)];
    }
    return std::nullopt;
}

UnifiedFileViewer::Form UnifiedFileViewer::form() const {
    const auto current = live();
    if (!current)
        return Form::none;
    // Loading is tested before the type, so an attachment of any type shows the spinner, and
    // ignores taps, while its download flag is set.
    if (current->isLoadingDownloadedFilePath)
        return Form::loading;
    // The form follows the bubble's copy, the states the live one.
    if (media_.type == "image")
        return Form::image;
    if (media_.type == "video")
        return Form::video;
    if (media_.type == "audio")
        return Form::audio;
    if (media_.type == "document")
        return Form::document;
    return Form::unsupported;
}

// Still gives a row when the attachment has left the thread, by falling back to the bubble's copy.
// A local path wins over the given name: "/a/b/report.pdf" shows as "report.pdf" whatever
// media_.name says. A fetched copy makes the row openable but does not change its name.
UnifiedFileViewer::DocumentRow UnifiedFileViewer::documentRow() const {
    const Media current = live().value_or(media_);
    const std::optional<std::string> local =
        present(current.localPath) ? current.localPath : media_.localPath;
    DocumentRow row;
    const bool hasLocal = present(local);
    row.name = hasLocal ? QFileInfo(qs(*local)).fileName() : qs(media_.name);
    row.badge = DocumentFiles::badge(row.name);
    row.openable = hasLocal || present(current.downloadedFilePath);
    return row;
}

// Captures the engine pointer, id and index by value instead of `this`, so the callback can run
// after the viewer is destroyed.
DocumentOpener::MediaUpdate UnifiedFileViewer::updater() const {
    // The chat engine outlives every fetch; the tile may not.
    return
        [chat = &chat_, id = messageId_, index = index_](const std::function<Media(const Media&)>& change) {
            chat->updateMessageMedia(index, change, id);
        };
}

void UnifiedFileViewer::shown(QObject& context) {
    if (fetchScheduled_)
        return;
    // Set before the type and address are looked at, so a tile that needs no fetch is not examined
    // again on later paints either.
    fetchScheduled_ = true;
    if (media_.type != "document" || !present(media_.url) || media_.downloadedFilePath)
        return;
    // After the frame that showed the tile, never inside the paint.
    QTimer::singleShot(0, &context, [documents = &documents_, media = media_, update = updater()] {
        // The lambda works on copies of the media and the updater, and Qt drops the timer if
        // `context` is destroyed first. From here on the fetch does not depend on the viewer.
        platform::async::spawn(documents->download(media, update), "document fetch");
    });
}

void UnifiedFileViewer::tap(const AttachmentActions& actions) {
    switch (form()) {
        case Form::image:
            if (actions.openImage)
                actions.openImage(media_);
            return;
        case Form::video:
            if (actions.openVideo)
                actions.openVideo(media_);
            return;
        case Form::document:
            try {
                // The opener gets both the live state and the bubble's copy; the latter stands in
                // for both once the attachment is gone. What this call throws becomes a notice, so
                // a failed open does not escape into the event handler.
                documents_.openOrDownload(live().value_or(media_), media_, updater());
            } catch (const std::exception& e) {
                if (actions.showNotice)
                    actions.showNotice(
                        translated(actions, QStringLiteral("couldNotOpenFile"), QString::fromUtf8(e.what())));
            }
            return;
        default:
            return;
    }
}

bool UnifiedFileViewer::paint(QPainter& painter, const QRectF& rect, const TileStyle& style,
                              const AttachmentActions& actions, double devicePixelRatio) const {
    const Form shown = form();
    // Leaves before painter.save(), which keeps save and restore paired. The empty form draws
    // nothing yet returns true below, so the caller need not draw it.
    if (shown == Form::image || shown == Form::video || shown == Form::audio)
        return false;
    painter.save();
    if (shown == Form::loading) {
        paintSpinner(painter, rect, style.primary);
    } else if (shown == Form::unsupported) {
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(style.text);
        painter.drawText(rect, Qt::AlignCenter, translated(actions, QStringLiteral("unsupportedFileType")));
    } else if (shown == Form::document) {
        const DocumentRow row = documentRow();
        QColor fill = style.text;
        fill.setAlphaF(0.06f);
        QPainterPath frame;
        frame.addRoundedRect(rect, 8, 8);
        painter.fillPath(frame, fill);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        // Measured with the bold 11 pixel font set just above; measuring earlier would size the
        // badge for another font. Short badges keep a width of 40.
        const double badgeWidth = std::max(40.0, painter.fontMetrics().horizontalAdvance(row.badge) + 12.0);
        QRectF badge(rect.left() + 10, rect.center().y() - 14, badgeWidth, 28);
        QRectF button(rect.right() - 38, rect.center().y() - 14, 28, 28);
        // In a rect from 0 to 300 with a 40 wide badge, the badge spans 10 to 50, the button 262
        // to 290 and the name 60 to 254, which leaves 8 before the button.
        QRectF name(badge.right() + 10, rect.top(), button.left() - badge.right() - 18, rect.height());
        if (style.rightToLeft) {
            // The row reads from the right: badge, name, then the button on the left.
            const auto mirror = [&rect](const QRectF& box) {
                // Reflects a box about the rect's middle and keeps its width: in a rect from 0 to
                // 300, a badge at 10 to 50 moves to 250 to 290.
                return QRectF(rect.left() + rect.right() - box.right(), box.top(), box.width(), box.height());
            };
            badge = mirror(badge);
            button = mirror(button);
            name = mirror(name);
        }
        QPainterPath badgeBox;
        badgeBox.addRoundedRect(badge, 6, 6);
        painter.fillPath(badgeBox, style.primary);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(row.badge, Qt::ElideRight, int(badge.width() - 6)));
        drawIcon(painter,
                 row.openable ? QStringLiteral(":/icons/filled_open_in_new.svg")
                              : QStringLiteral(":/icons/filled_download.svg"),
                 button.adjusted(2, 2, -2, -2), style.text, devicePixelRatio);
        // Changed only after the badge is drawn, because eliding measures with the painter's
        // current font.
        font.setBold(false);
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(style.text);
        const auto align = (style.rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(name, align,
                         painter.fontMetrics().elidedText(row.name, Qt::ElideRight, int(name.width())));
    }
    painter.restore();
    return true;
}

}  // namespace tandrell::chat::screens
