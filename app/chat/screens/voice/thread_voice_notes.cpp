#include "chat/screens/voice/thread_voice_notes.h"

#include "chat/screens/conversation/thread_view.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>

#include <algorithm>
#include <set>

namespace tandrell::chat::screens {
namespace {

bool isVoiceTile(const BubbleTile& tile) {
    return tile.type == QLatin1String("audio");
}

}  // namespace

ThreadVoiceNotes::ThreadVoiceNotes(ThreadView& thread, std::function<std::int64_t()> clientId,
                                   VoiceNoteBubbleServices services)
    : QObject(&thread), thread_(thread), clientId_(std::move(clientId)), services_(std::move(services)) {
    // Once per layout and per scroll step: the view's other reports of its visible rows follow one of these.
    connect(&thread_, &ThreadView::settled, this, &ThreadVoiceNotes::place);
    // Animated scrolls report their rows only at the end; the players follow every step.
    connect(thread_.verticalScrollBar(), &QScrollBar::valueChanged, this, &ThreadVoiceNotes::place);
    // Players go with their messages: looked for only when rows went.
    const auto went = [this] {
        rowsWent_ = true;
    };
    connect(&thread_.threadModel(), &QAbstractItemModel::rowsRemoved, this, went);
    connect(&thread_.threadModel(), &QAbstractItemModel::modelReset, this, went);
    // A full-window screen (a picture, a video) hides the thread; a layout meanwhile hides the players,
    // and nothing else places them again once the thread is back.
    thread_.installEventFilter(this);
}

ThreadVoiceNotes::~ThreadVoiceNotes() {
    for (auto& [key, player] : players_) delete player.data();
}

bool ThreadVoiceNotes::paint(QPainter&, const GetChatMessagesItem&, const BubbleLayout&,
                             const BubbleTile& tile) {
    return isVoiceTile(tile);
}

VoiceNoteBubble* ThreadVoiceNotes::find(const GetChatMessagesItem& message, int index) const {
    const auto found = players_.find({threadRowKey(message), index});
    return found == players_.end() ? nullptr : found->second;
}

// Places the players of the rows on screen and hides those placed before that are off it now; drops those
// whose message has gone.
void ThreadVoiceNotes::place() {
    if (std::exchange(rowsWent_, false))
        dropGone();
    const ThreadModel& model = thread_.threadModel();
    std::set<Key> placed;
    const auto [oldest, newest] = thread_.isVisible() ? thread_.visibleListRange() : std::pair{-1, -1};
    for (int index = std::max(newest, 0); oldest >= 0 && index <= oldest; ++index)
        placeRow(ThreadModel::modelRow(index, model.rowCount()), placed);
    for (const Key& key : shown_) {
        if (placed.contains(key))
            continue;
        if (const auto found = players_.find(key); found != players_.end() && found->second) {
            found->second->hide();
            away_.push_back(key);
        }
    }
    shown_ = std::move(placed);
    std::erase_if(away_, [this](const Key& key) { return shown_.contains(key) || !players_.contains(key); });
    dropIdleAway();
}

// The idle players that went off screen first go, down to the kept number; a player with playback stays.
void ThreadVoiceNotes::dropIdleAway() {
    const auto idle = [this](const Key& key) {
        const auto found = players_.find(key);
        return found != players_.end() && found->second && found->second->idle();
    };
    std::size_t idleAway = std::size_t(std::count_if(away_.begin(), away_.end(), idle));
    for (auto key = away_.begin(); key != away_.end() && idleAway > kKeptIdleVoicePlayers;) {
        if (!idle(*key)) {
            ++key;
            continue;
        }
        // Later: the player may be the one whose event (a wheel over its slider) is being handled.
        players_[*key]->deleteLater();
        players_.erase(*key);
        key = away_.erase(key);
        --idleAway;
    }
}

void ThreadVoiceNotes::dropGone() {
    const ThreadModel& model = thread_.threadModel();
    for (auto it = players_.begin(); it != players_.end();) {
        if (!it->second || model.rowOf(it->first.first) < 0) {
            if (it->second)
                it->second->deleteLater();
            shown_.erase(it->first);
            it = players_.erase(it);
            continue;
        }
        ++it;
    }
}

void ThreadVoiceNotes::placeRow(int modelRow, std::set<Key>& placed) {
    const ThreadModel& model = thread_.threadModel();
    if (modelRow < 0 || modelRow >= model.rowCount() || !model.row(modelRow).message)
        return;
    const ThreadRow& row = model.row(modelRow);
    const QRect rowRect = thread_.visualRect(model.index(modelRow));
    if (!rowRect.intersects(thread_.viewport()->rect()))
        return;
    const BubbleLayout* layout =
        thread_.layouts().layout(row, model.state(), thread_.viewState(row.key), thread_.width());
    if (!layout)
        return;
    for (const BubbleTile& tile : layout->tiles) {
        if (!isVoiceTile(tile))
            continue;
        VoiceNoteBubble* player = playerFor(row, tile.index, *layout);
        const QRectF box(layout->origin + tile.rect.topLeft() * layout->scale,
                         tile.rect.size() * layout->scale);
        player->setGeometry(box.translated(rowRect.topLeft()).toAlignedRect());
        player->show();
        placed.insert({row.key, tile.index});
    }
}

VoiceNoteBubble* ThreadVoiceNotes::playerFor(const ThreadRow& row, int index, const BubbleLayout& layout) {
    const GetChatMessagesItem& message = *row.message;
    const auto& media = (*message.media)[std::size_t(index)];
    QString url = QString::fromStdString(media.url.value_or(""));
    std::optional<QString> local;
    if (media.localPath && !media.localPath->empty())
        local = QString::fromStdString(*media.localPath);
    QPointer<VoiceNoteBubble>& player = players_[{row.key, index}];
    if (player) {
        player->setInputs(std::move(url), std::move(local));  // the live attachment, once sent
        player->setTextColor(layout.textColor);               // the theme may have changed since
        return player;
    }
    const bool mine = message.senderClientId && clientId_ && *message.senderClientId == clientId_();
    player = new VoiceNoteBubble(std::move(url), std::move(local), mine, layout.textColor, thread_.viewport(),
                                 services_);
    // The wheel scrolls the thread, never seeks the note under the pointer.
    player->slider()->installEventFilter(this);
    return player;
}

bool ThreadVoiceNotes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &thread_) {
        if (event->type() == QEvent::Show)
            place();
        return QObject::eventFilter(watched, event);
    }
    if (event->type() == QEvent::Wheel) {
        QCoreApplication::sendEvent(thread_.viewport(), event);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tandrell::chat::screens
