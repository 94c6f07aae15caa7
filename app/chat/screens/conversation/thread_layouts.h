#pragma once

#include "chat/screens/bubble/bubble_layout.h"
#include "chat/screens/conversation/thread_model.h"

#include <QtCore/QHash>

#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tandrell::chat::screens {

// The typing bubble at the bottom of the thread, as values.
struct TypingLayout {
    double height = 0;
    QRectF box;
    BubbleText text;
    QColor fill;
};
TypingLayout layoutTyping(const QString& text, double availableWidth, const BubbleEnvironment& environment);
void paintTyping(QPainter& painter, const TypingLayout& layout);

// Full layouts are kept for the rows used last; the others keep only their heights.
inline constexpr int kKeptRowLayouts = 300;

// Row layouts and heights of one thread, cached per width. A height once known at a width is kept, so a
// resize back costs nothing; a row not yet laid out at the current width reports the height it had at
// another width until it is painted (`stale`), so a resize lays out only the rows that show.
class ThreadLayouts {
public:
    struct Width {
        double available = 0;  // the list's width
        double window = 0;     // the window's width (the bubbles' maximum)
        bool operator==(const Width&) const = default;
    };

    // Facts shared by every row; a change of theme, font, locale or direction drops everything.
    void setEnvironment(const BubbleEnvironment& environment);
    const BubbleEnvironment& environment() const { return environment_; }

    struct Height {
        int pixels = 0;
        bool stale = false;
    };
    Height height(const ThreadRow& row, const ChatState& state, const BubbleViewState& view, Width width);
    // The height last laid out at exactly `width`; none when the row was not.
    std::optional<int> exactHeight(const QString& key, Width width) const;
    // The exact layout at `width` (a typing row has none).
    const BubbleLayout* layout(const ThreadRow& row, const ChatState& state, const BubbleViewState& view,
                               Width width);
    const TypingLayout* typing(const ThreadRow& row, Width width);

    // The row's content or view state changed: its layout goes; heights stay unless `heights` is set.
    void forget(const QString& key, bool heights = true);
    void clear() {
        entries_.clear();
        recent_.clear();
    }
    // The outcome of one code block came. Rows whose kept layout waits for it are told: when it stays plain
    // (`plain`) the kept layout already shows it and keeps its place; the keys of the others, whose layout
    // goes, are returned to be laid out again.
    std::vector<QString> codeSettled(const QString& language, const QString& code, bool plain);
    // Rows laid out since the counter was last read (the bench reads it).
    int takeLayoutCount() { return std::exchange(layoutCount_, 0); }

private:
    struct Entry {
        std::map<std::pair<double, double>, int> heights;
        // The height at the width laid out last, read without the map by every layout of the list.
        std::optional<std::pair<Width, int>> lastHeight;
        std::shared_ptr<const BubbleLayout> bubble;
        std::shared_ptr<const TypingLayout> typing;
        Width laidOutAt;
        std::list<QString>::iterator recent;  // valid while a layout is kept
        bool kept = false;
    };
    Entry& laidOut(const ThreadRow& row, const ChatState& state, const BubbleViewState& view, Width width);
    void keep(const QString& key, Entry& entry);
    void release(Entry& entry);

    BubbleEnvironment environment_;
    QHash<QString, Entry> entries_;
    std::list<QString> recent_;  // keys with a kept layout, the latest used first
    int layoutCount_ = 0;
};

}  // namespace tandrell::chat::screens
