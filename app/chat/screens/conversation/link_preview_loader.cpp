/*
 * Turns the rows on screen into link preview fetches, one attempt per row key. The thread's
 * `visibleRowsChanged` and `settled` both lead to `askVisible`, which notes a row's key in
 * `asked_` and spawns `load`; that waits for the fetch, stores a card in the thread's view state
 * and ends with `previewFinished`. Results are applied by key, not by index, so rows may move
 * while a fetch is running.
 */
#include "chat/screens/conversation/link_preview_loader.h"

#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/formatting/message_markup.h"
#include "platform/async/spawn.h"
#include "platform/ui/link_guard.h"

namespace tandrell::chat::screens {

LinkPreviewLoader::LinkPreviewLoader(ThreadView& thread, Fetch fetch)
    : QObject(&thread), thread_(thread), fetch_(std::move(fetch)) {
    if (!fetch_)
        fetch_ = [](QUrl url) {
            return platform::ui::LinkPreviewFetcher::instance().fetch(std::move(url));
        };
    connect(&thread_, &ThreadView::visibleRowsChanged, this, &LinkPreviewLoader::askVisible);
    connect(&thread_, &ThreadView::settled, this, &LinkPreviewLoader::askVisible);
}

LinkPreviewLoader::~LinkPreviewLoader() = default;

QUrl LinkPreviewLoader::previewUrl(const core::models::GetChatMessagesItem& message) {
    if (message.media && !message.media->empty())
        return {};
    // A link that fails strict parsing or the fetch check gives an empty URL, which `askVisible`
    // reads as nothing to fetch.
    const QString link = firstLink(QString::fromStdString(message.content));
    const QUrl url(link, QUrl::StrictMode);
    return platform::ui::isFetchableUrl(url) ? url : QUrl();
}

// Only rows that are (at least partly) on screen: a long thread opened at the bottom must not fetch the
// pages of every message it ever loaded.
void LinkPreviewLoader::askVisible() {
    if (!thread_.isVisible())
        return;
    const auto [oldest, newest] = thread_.visibleListRange();
    if (oldest < 0 || newest < 0)
        return;
    const ThreadModel& model = thread_.threadModel();
    const int count = model.rowCount();
    // List indexes grow towards older messages, so the walk goes up from `newest` to `oldest`.
    for (int index = newest; index <= oldest; ++index) {
        const int row = ThreadModel::modelRow(index, count);
        if (row < 0 || row >= count)
            continue;
        const ThreadRow& r = model.row(row);
        if (!r.message || asked_.contains(r.key))
            continue;
        // Before the first layout the range is every row; only rows laid out on screen count.
        if (!thread_.visualRect(model.index(row)).intersects(thread_.viewport()->rect()))
            continue;
        // Noted before the link is looked at, so a row without a link or with a failed fetch is
        // not tried again on the next scroll.
        asked_.insert(r.key);
        QUrl url = previewUrl(*r.message);
        if (url.isValid())
            platform::async::spawn(load(r.key, std::move(url)), "link preview");
    }
}

QCoro::Task<void> LinkPreviewLoader::load(QString key, QUrl url) {
    // Taken before the wait: the loader can go while the page is fetched, and then no member may
    // be touched.
    auto alive = lifetime_.token();
    std::optional<platform::ui::LinkPreview> preview;
    QCoro::Task<std::optional<platform::ui::LinkPreview>> fetching = fetch_(std::move(url));
    preview = co_await fetching;
    if (alive.gone("link preview"))
        co_return;
    const bool card = preview && preview->hasCard();
    if (card)
        thread_.changeViewState(key, [&](BubbleViewState& view) { view.linkPreview = *preview; });
    Q_EMIT previewFinished(key, card);
}

}  // namespace tandrell::chat::screens
