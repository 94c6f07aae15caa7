#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/conversation/thread_model.h"
#include "chat/screens/voice/voice_note_bubble.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QPainter;

namespace tandrell::chat::screens {

class ThreadView;

// Idle players kept off screen besides those with playback (a long thread scrolled through would keep one
// for each of its notes).
inline constexpr std::size_t kKeptIdleVoicePlayers = 16;

// The voice-note players of the painted thread: one `VoiceNoteBubble` per (message, audio attachment),
// made when its row first shows and kept outside the rows, so scrolling away and back keeps its playback.
// Each is a child of the thread's viewport placed over its tile; the bubble's painter leaves that tile
// empty. A player goes when its message leaves the thread; an idle one also when more idle ones than
// `kKeptIdleVoicePlayers` went off screen after it (it is made again when its row shows).
class ThreadVoiceNotes : public QObject {
    Q_OBJECT
public:
    ThreadVoiceNotes(ThreadView& thread, std::function<std::int64_t()> clientId,
                     VoiceNoteBubbleServices services = {});
    ~ThreadVoiceNotes() override;

    // For the thread's tile painter: true for a voice note's tile, which the player covers.
    static bool paint(QPainter& painter, const GetChatMessagesItem& message, const BubbleLayout& layout,
                      const BubbleTile& tile);

    VoiceNoteBubble* find(const GetChatMessagesItem& message, int index) const;
    std::size_t size() const { return players_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Key = std::pair<QString, int>;  // the row's key and the attachment's index
    // Runs on every scroll step: its work follows the rows on screen, not the rows loaded.
    void place();
    void placeRow(int modelRow, std::set<Key>& placed);
    void dropGone();
    void dropIdleAway();
    VoiceNoteBubble* playerFor(const ThreadRow& row, int index, const BubbleLayout& layout);

    ThreadView& thread_;
    std::function<std::int64_t()> clientId_;
    VoiceNoteBubbleServices services_;
    std::map<Key, QPointer<VoiceNoteBubble>> players_;  // children of the viewport, which may go first
    std::set<Key> shown_;                               // placed on screen by the last `place`
    std::vector<Key> away_;                             // off screen, in the order they went
    bool rowsWent_ = false;                             // rows went since the last `place`
};

}  // namespace tandrell::chat::screens
