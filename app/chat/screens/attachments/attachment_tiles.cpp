/*
 * Keeps one viewer per attachment alive between repaints of the chat thread, and gives those
 * viewers the actions their taps need. Painting and tapping both go through viewer(), which makes
 * the viewer on first use and finds it again by message id and index. The actions set up in the
 * constructor turn a tap into a translated text, a notice or a preview. A listener on the chat
 * state runs prune(), which drops viewers whose message has left the thread. Previews end up in
 * openPreview(), as a router dialog or a window of their own.
 */
#include "chat/screens/attachments/attachment_tiles.h"

#include "chat/engine/chat_cubit.h"
#include "chat/screens/attachments/image_preview.h"
#include "chat/screens/media/chat_media.h"
#include "platform/async/spawn.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/router.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include <charconv>
#include <set>

namespace tandrell::chat::screens {
namespace {

// An empty path counts as no path, so the previews see a single form of "not on this device".
std::optional<QString> localOf(const UnifiedFileViewer::Media& media) {
    if (!media.localPath || media.localPath->empty())
        return std::nullopt;
    return QString::fromStdString(*media.localPath);
}

QString urlOf(const UnifiedFileViewer::Media& media) {
    return QString::fromStdString(media.url.value_or(""));
}

platform::ui::MediaFetcher& fetcherOf(const AttachmentTilesOptions& options) {
    return options.fetcher ? *options.fetcher : platform::ui::MediaFetcher::instance();
}

}  // namespace

// The members are built in the header's order: options_ comes before documents_ and videos_, which
// read it. subscription_ is declared last and so destroyed first, which ends the listening before
// the viewers go.
AttachmentTiles::AttachmentTiles(ChatCubit& chat, std::function<std::int64_t()> clientId, QWidget* context,
                                 AttachmentTilesOptions options)
    : QObject(context),
      chat_(chat),
      clientId_(std::move(clientId)),
      context_(context),
      options_(std::move(options)),
      documents_(fetcherOf(options_), chat.logger(), options_.folder),
      videos_(fetcherOf(options_), options_.folder) {
    actions_.translate = [this](const QString& key, const QString& error) {
        shell::TranslationParams params;
        if (!error.isEmpty())
            params.emplace_back(QStringLiteral("error"), error);
        return shell::I18nContextX::t(context_, key, params);
    };
    // The signal goes out even when no host is found, so a listener still learns of the notice.
    actions_.showNotice = [this](const QString& text) {
        // A plain notice of the screen that shows the thread.
        if (auto* host = context_ ? platform::ui::FloatingNoticeHost::of(context_) : nullptr)
            host->show(shell::appSnackBar(text));
        Q_EMIT noticeShown(text);
    };
    const auto services = [this] {
        PreviewServices services;
        services.fetcher = options_.fetcher;
        services.downloads = options_.downloads;
        return services;
    };
    // The lambda holds its own copy of `services`, which reads options_ anew for each preview.
    actions_.openImage = [this, services](const UnifiedFileViewer::Media& media) {
        openPreview(new ImagePreview(urlOf(media), localOf(media), services()));
    };
    actions_.openVideo = [this, services](const UnifiedFileViewer::Media& media) {
        // No preview may come back for a video; nothing is opened then.
        if (PreviewFrame* preview = makeVideoPreview(urlOf(media), localOf(media), services(), &videos_)) {
            openPreview(preview);
        }
    };
    subscription_ = chat_.listen([this](const ChatState& state) { prune(state); });
}

AttachmentTiles::~AttachmentTiles() = default;

// The id is kept as JSON text, so the number 5 and the string "5" give different keys: the string
// keeps its quotes.
AttachmentTiles::Key AttachmentTiles::keyOf(const GetChatMessagesItem& message, int index) {
    return {message.id.json().dump(), index};
}

UnifiedFileViewer& AttachmentTiles::viewer(const GetChatMessagesItem& message, int index) {
    // operator[] adds an empty slot for a new key, which is filled below. The attachment is copied
    // only then; later calls return the same viewer and do not read message.media again. The
    // reference holds until prune() drops the entry.
    auto& slot = viewers_[keyOf(message, index)];
    if (!slot) {
        UnifiedFileViewer::Media media;
        // An index outside the list leaves a default Media, so a viewer is made in that case too.
        if (message.media && index >= 0 && index < int(message.media->size()))
            media = (*message.media)[std::size_t(index)];
        const bool mine = message.senderClientId && *message.senderClientId == clientId_();
        slot =
            std::make_unique<UnifiedFileViewer>(chat_, documents_, std::move(media), message.id, index, mine);
    }
    return *slot;
}

// Unlike viewer(), this never makes an entry; an attachment that has none gives null.
const UnifiedFileViewer* AttachmentTiles::find(const GetChatMessagesItem& message, int index) const {
    const auto found = viewers_.find(keyOf(message, index));
    return found == viewers_.end() ? nullptr : found->second.get();
}

// Looks for the few viewers' messages in the thread, not for the thread's messages among the viewers; a
// thread that is still the list looked in last time (a state that changed other fields) is not looked in.
void AttachmentTiles::prune(const ChatState& state) {
    const auto& thread = state.selectedConversationMessages;
    if (viewers_.empty() || thread.sharesElementsWith(prunedFor_))
        return;
    prunedFor_ = thread;
    std::set<std::string> missing;
    std::set<std::int64_t> missingNumbers;  // the keys that are an integer's text, as numbers
    for (const auto& [key, viewer] : viewers_) {
        missing.insert(key.first);
        // A key counts as a number only if all of it parses and prints back the same. The key 42
        // gives 42 and is added; 4.5 stops at the dot and a quoted "42" at its first quote, so
        // both stay text only.
        std::int64_t number = 0;
        const char* end = key.first.data() + key.first.size();
        if (const auto [at, error] = std::from_chars(key.first.data(), end, number);
            error == std::errc() && at == end && std::to_string(number) == key.first)
            missingNumbers.insert(number);
    }
    for (const auto& message : thread) {
        // Every viewer's message has been found, so nothing is left to drop and the rest of the
        // thread need not be read.
        if (missing.empty())
            return;
        // The usual integer id is looked for as a number: no text is made for the messages of no viewer.
        const auto& id = message.id.json();
        // An unsigned id can lie above the range of int64, so it is compared by its text, as are
        // ids that are no integers. A signed one is turned into text only after its number was
        // found.
        if (!id.is_number_integer() || id.is_number_unsigned())
            missing.erase(id.dump());
        else if (const std::int64_t number = id.get<std::int64_t>(); missingNumbers.erase(number) > 0)
            missing.erase(std::to_string(number));
    }
    // What is left in `missing` are ids the thread no longer has. Only the id half of the key is
    // compared, so all attachments of such a message go together.
    std::erase_if(viewers_, [&](const auto& entry) { return missing.contains(entry.first.first); });
}

bool AttachmentTiles::paint(QPainter& painter, const GetChatMessagesItem& message, const BubbleLayout& layout,
                            const BubbleTile& tile) {
    UnifiedFileViewer& tileViewer = viewer(message, tile.index);
    // The viewer is told it is shown before it paints, on each repaint and not just the first.
    tileViewer.shown(*this);
    return tileViewer.paint(painter, tile.rect,
                            TileStyle{layout.textColor, layout.primary, layout.rightToLeft}, actions_,
                            painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
}

void AttachmentTiles::tap(const GetChatMessagesItem& message, int index) {
    // actions_ is handed over at the time of the tap, so actions replaced through actions() also
    // reach viewers made earlier.
    viewer(message, index).tap(actions_);
}

platform::ui::Router* AttachmentTiles::router() const {
    return context_ ? platform::ui::Router::of(context_) : nullptr;
}

void AttachmentTiles::openPreview(QWidget* preview) {
    // The cast is unchecked: the argument has to be a PreviewFrame, as it is for both callers
    // here.
    auto* frame = static_cast<PreviewFrame*>(preview);
    platform::ui::Router* shown = router();
    // Sent on both paths and before the preview is shown, so a listener can still reach it first.
    Q_EMIT previewOpened(preview);
    if (!shown) {
        // Outside a router (tests, the bench): the preview is a window of its own.
        preview->setParent(context_ ? context_->window() : nullptr, Qt::Window);
        // No dialog owns the window on this path, so closing it also deletes it.
        preview->setAttribute(Qt::WA_DeleteOnClose);
        connect(frame, &PreviewFrame::closeRequested, preview, &QWidget::close);
        preview->show();
        return;
    }
    platform::ui::DialogOptions options;
    options.fullWindow = true;
    options.cornerRadius = 0;
    options.background = Qt::black;
    // A guarded pointer, since the preview may be deleted before the factory runs; the factory
    // then returns null and not a dangling pointer.
    QPointer<QWidget> content = preview;
    auto factory = [content](const platform::ui::DialogHandle& handle) -> QWidget* {
        // The frame is the connection's context as well as its sender, so the copied handle is
        // released along with the frame.
        if (auto* previewFrame = qobject_cast<PreviewFrame*>(content.data()))
            QObject::connect(previewFrame, &PreviewFrame::closeRequested, previewFrame,
                             [handle] { handle.close(); });
        return content.data();
    };
    platform::async::spawn(shown->showDialog(std::move(factory), options), "attachment preview");
}

}  // namespace tandrell::chat::screens
