#pragma once

#include "core/models/get_chat_messages_item.h"
#include "platform/async/lifetime.h"
#include "platform/ui/link_preview.h"

#include <QCoro/QCoroTask>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

namespace tandrell::chat::screens {

class ThreadView;

// Fetches the link preview of each text message once, when its row first comes into view, and keeps it in
// the thread's view state, so the card is painted and scrolling away and back fetches nothing. A preview
// that cannot be fetched leaves no card. Lives as long as its thread (one conversation).
class LinkPreviewLoader : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<std::optional<platform::ui::LinkPreview>>(QUrl)>;

    // Without a fetch, the shared preview fetcher and its limits (no private hosts).
    explicit LinkPreviewLoader(ThreadView& thread, Fetch fetch = {});
    ~LinkPreviewLoader() override;

    // Where a message's card comes from: the first http(s) link of a message without attachments.
    static QUrl previewUrl(const core::models::GetChatMessagesItem& message);

Q_SIGNALS:
    // The fetch for a row ended; `card` tells whether the row now shows one.
    void previewFinished(const QString& key, bool card);

private:
    void askVisible();
    QCoro::Task<void> load(QString key, QUrl url);

    ThreadView& thread_;
    Fetch fetch_;
    QSet<QString> asked_;
    platform::async::Lifetime lifetime_;  // last: ends before the members its coroutines touch
};

}  // namespace tandrell::chat::screens
