#pragma once

#include "chat/screens/attachments/document_opener.h"
#include "chat/screens/attachments/unified_file_viewer.h"
#include "chat/screens/attachments/video_cache.h"
#include "chat/screens/bubble/bubble_layout.h"
#include "platform/state/subscription.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <map>
#include <memory>
#include <utility>

namespace platform::ui {
class MediaFetcher;
class Router;
}  // namespace platform::ui

namespace tandrell::chat::screens {

struct AttachmentTilesOptions {
    platform::ui::MediaFetcher* fetcher = nullptr;  // none: the shared fetcher
    QString folder;                                 // the caches; empty: the private temporary folder
    QString downloads;                              // where saves go; empty: Downloads
};

// The attachment viewers of the open thread, one per (message, attachment index), kept outside the rows:
// the thread paints its tiles through them and hands their taps to them. A viewer goes when its message
// leaves the thread. The previews open as full-window dialogs of the router.
class AttachmentTiles : public QObject {
    Q_OBJECT
public:
    AttachmentTiles(ChatCubit& chat, std::function<std::int64_t()> clientId, QWidget* context,
                    AttachmentTilesOptions options = {});
    ~AttachmentTiles() override;

    // The viewer of one attachment, made on first use.
    UnifiedFileViewer& viewer(const GetChatMessagesItem& message, int index);
    const UnifiedFileViewer* find(const GetChatMessagesItem& message, int index) const;
    std::size_t size() const { return viewers_.size(); }

    // Paints a tile the viewer draws itself (and starts a document's fetch after its first frame); false
    // leaves the tile to the bubble's painter.
    bool paint(QPainter& painter, const GetChatMessagesItem& message, const BubbleLayout& layout,
               const BubbleTile& tile);
    void tap(const GetChatMessagesItem& message, int index);

    // What taps open; tests replace the previews.
    AttachmentActions& actions() { return actions_; }
    DocumentOpener& documents() { return documents_; }
    VideoCache& videos() { return videos_; }

Q_SIGNALS:
    void previewOpened(QWidget* preview);
    void noticeShown(const QString& text);

private:
    using Key = std::pair<std::string, int>;
    static Key keyOf(const GetChatMessagesItem& message, int index);
    void prune(const ChatState& state);
    void openPreview(QWidget* preview);
    platform::ui::Router* router() const;

    ChatCubit& chat_;
    std::function<std::int64_t()> clientId_;
    QPointer<QWidget> context_;
    AttachmentTilesOptions options_;
    DocumentOpener documents_;
    VideoCache videos_;
    AttachmentActions actions_;
    std::map<Key, std::unique_ptr<UnifiedFileViewer>> viewers_;
    SharedList<GetChatMessagesItem> prunedFor_;  // the thread the viewers were last looked for in
    platform::state::Subscription subscription_;
};

}  // namespace tandrell::chat::screens
