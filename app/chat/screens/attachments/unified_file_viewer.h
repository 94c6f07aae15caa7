#pragma once

#include "chat/screens/attachments/document_opener.h"
#include "core/models/get_chat_messages_item.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <functional>
#include <optional>

class QObject;
class QPainter;

namespace tandrell::chat {
class ChatCubit;
}

namespace tandrell::chat::screens {

// What a tile hands on: the previews and the notices belong to the screen that shows the thread.
struct AttachmentActions {
    using Media = core::models::GetChatMessagesItemMedia;
    std::function<void(const Media&)> openImage;
    std::function<void(const Media&)> openVideo;
    std::function<void(const QString&)> showNotice;
    std::function<QString(const QString& key, const QString& error)> translate;  // none: the key itself
};

// How a tile is painted: the bubble's text colour, the theme's primary colour and the direction.
struct TileStyle {
    QColor text;
    QColor primary;
    bool rightToLeft = false;
};

// One attachment of one message in the thread, kept outside the rows so a repainted or rebuilt row finds it
// again. It holds nothing of the attachment but the bubble's copy: every question reads the chat engine's
// current thread, and a document's fetch reports through the engine's updateMessageMedia.
class UnifiedFileViewer {
public:
    using Media = core::models::GetChatMessagesItemMedia;

    // What the tile shows. `none` is an empty box: the message or the attachment is no longer there.
    enum class Form { none, loading, image, video, audio, document, unsupported };

    struct DocumentRow {
        QString name;
        QString badge;
        bool openable = false;  // the open mark; else the download mark
    };

    UnifiedFileViewer(ChatCubit& chat, DocumentOpener& documents, Media media,
                      core::models::JsonValue messageId, int mediaIndex, bool isMine);

    const Media& media() const { return media_; }
    int mediaIndex() const { return index_; }
    bool isMine() const { return isMine_; }

    // The attachment as the open thread holds it now.
    std::optional<Media> live() const;
    Form form() const;
    DocumentRow documentRow() const;

    // Called when the tile has been painted; the first time, the document is fetched (once, unless `context`
    // has gone by then) if it has an
    // address and no fetched copy.
    void shown(QObject& context);
    bool fetchScheduled() const { return fetchScheduled_; }

    // A tap on the tile: a picture or video opens its preview, a document opens or is fetched.
    void tap(const AttachmentActions& actions);

    // Paints the forms the viewer draws itself (loading, document, unsupported); false for the others.
    bool paint(QPainter& painter, const QRectF& rect, const TileStyle& style,
               const AttachmentActions& actions, double devicePixelRatio) const;

private:
    DocumentOpener::MediaUpdate updater() const;

    ChatCubit& chat_;
    DocumentOpener& documents_;
    Media media_;
    core::models::JsonValue messageId_;
    int index_;
    bool isMine_;
    bool fetchScheduled_ = false;
};

}  // namespace tandrell::chat::screens
