#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/voice/voice_note_bubble.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

class QPainter;

namespace tandrell::chat::screens {

class ThreadView;

// The voice-note players of the painted thread: one `VoiceNoteBubble` per (message, audio attachment),
// made when its row first shows and kept outside the rows, so scrolling away and back keeps its playback.
// Each is a child of the thread's viewport placed over its tile; the bubble's painter leaves that tile
// empty. A player goes when its message leaves the thread.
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
    using Key = std::pair<std::string, int>;
    void place();
    void placeRow(int modelRow, std::set<Key>& placed);
    VoiceNoteBubble* playerFor(const GetChatMessagesItem& message, int index, const BubbleLayout& layout);

    ThreadView& thread_;
    std::function<std::int64_t()> clientId_;
    VoiceNoteBubbleServices services_;
    std::map<Key, QPointer<VoiceNoteBubble>> players_;  // children of the viewport, which may go first
};

}  // namespace tandrell::chat::screens
