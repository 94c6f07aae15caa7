/*
 * Builds and caches what the rows of a thread look like, by row key, and lays out the typing
 * bubble itself. A request passes through laidOut, which reuses the kept layout or makes one,
 * notes its height under the width and moves the key to the front of the recency list. Past the
 * limit the rows used longest ago lose their layouts but not their heights, so the list can still
 * be sized without laying them out. An entry with a kept layout has exactly one node in that list,
 * and keep and release maintain this together.
 */
#include "chat/screens/conversation/thread_layouts.h"

#include "chat/screens/bubble/bubble_text.h"
#include "shell/theme/app_theme.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace tandrell::chat::screens {
namespace {

constexpr double kTypingSide = 16;
constexpr double kTypingPaddingX = 12;
constexpr double kTypingPaddingY = 8;
constexpr double kTypingRadius = 12;
// Left free both above and below the box, so it counts twice in the row's height.
constexpr double kTypingRowGap = 4;
constexpr double kTypingFontSize = 14;

// The scheme has no surface containers: a light step of the text colour over the surface, readable in
// both themes; the secondary text is the text colour at a lower opacity.
QColor surfaceContainer(const shell::ColorScheme& scheme) {
    return shell::lerpColor(scheme.surface, scheme.onSurface, 0.08);
}
QColor onSurfaceVariant(const shell::ColorScheme& scheme) {
    QColor color = scheme.onSurface;
    color.setAlphaF(0.7f);
    return color;
}

// The window's width is not compared: laidOut overwrites it with the width asked for, and the
// cached heights are keyed by it.
bool sameFacts(const BubbleEnvironment& a, const BubbleEnvironment& b) {
    return a.scheme == b.scheme && a.palette == b.palette && a.font == b.font && a.locale == b.locale &&
           a.direction == b.direction && a.clientId == b.clientId && a.themeRevision == b.themeRevision;
}

// A map key needs an order, which Width does not define. Pairs sort by the list's width first,
// then the window's.
std::pair<double, double> widthKey(ThreadLayouts::Width width) {
    return {width.available, width.window};
}

}  // namespace

TypingLayout layoutTyping(const QString& text, double availableWidth, const BubbleEnvironment& env) {
    TypingLayout l;
    QFont font = env.font;
    font.setPixelSize(int(kTypingFontSize));
    font.setItalic(true);
    TextRequest request{text, font, onSurfaceVariant(*env.scheme), {}, 1, false, env.direction};
    // One pixel over the natural width keeps rounding from cutting the single line; the row's
    // width less both sides is the limit. At 300 available, a text of 80 gets min(81, 268) = 81,
    // and the box is 81 + 24 = 105 wide.
    const double inner = std::max(1.0, std::min(naturalWidth(request) + 1, availableWidth - 2 * kTypingSide));
    l.text = layoutText(request, QPointF(kTypingPaddingX, kTypingPaddingY), inner);
    const double boxWidth = inner + 2 * kTypingPaddingX;
    const double boxHeight = l.text.rect.height() + 2 * kTypingPaddingY;
    // The same box of 105 in a row of 300 starts at 179 when right to left, and at 16 otherwise.
    const double x = env.direction == Qt::RightToLeft ? availableWidth - kTypingSide - boxWidth : kTypingSide;
    l.box = QRectF(x, kTypingRowGap, boxWidth, boxHeight);
    // The text was placed relative to the box's corner; now it moves along with the box into the
    // row.
    l.text.rect.translate(x, kTypingRowGap);
    l.fill = surfaceContainer(*env.scheme);
    // A whole number, so the later casts to int cut nothing off: a text 17.3 high gives 17.3 + 16
    // + 8 = 41.3, hence 42.
    l.height = std::ceil(boxHeight + 2 * kTypingRowGap);
    return l;
}

void paintTyping(QPainter& painter, const TypingLayout& l) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(l.fill);
    painter.drawRoundedRect(l.box, kTypingRadius, kTypingRadius);
    if (l.text.text)
        l.text.text->draw(&painter, l.text.rect.topLeft());
    painter.restore();
}

void ThreadLayouts::setEnvironment(const BubbleEnvironment& environment) {
    if (!sameFacts(environment_, environment))
        clear();
    environment_ = environment;
}

ThreadLayouts::Entry& ThreadLayouts::laidOut(const ThreadRow& row, const ChatState& state,
                                             const BubbleViewState& view, Width width) {
    // Adds an empty entry for a new key. The reference stays valid below because keep and release
    // change entries but never add or remove them.
    Entry& entry = entries_[row.key];
    // One layout is kept per row, for one width. Going back to an earlier width lays the row out
    // again, though its height there is still known.
    if ((entry.bubble || entry.typing) && entry.laidOutAt == width) {
        keep(row.key, entry);
        return entry;
    }
    BubbleEnvironment env = environment_;
    env.windowWidth = width.window;
    ++layoutCount_;
    if (row.message) {
        entry.bubble = std::make_shared<const BubbleLayout>(
            layoutBubble(*row.message, state, view, width.available, env));
        entry.heights[widthKey(width)] = int(std::lround(entry.bubble->height));
    } else {
        entry.typing =
            std::make_shared<const TypingLayout>(layoutTyping(row.typingText, width.available, env));
        entry.heights[widthKey(width)] = int(entry.typing->height);
    }
    entry.lastHeight = std::pair{width, entry.heights[widthKey(width)]};
    entry.laidOutAt = width;
    keep(row.key, entry);
    return entry;
}

void ThreadLayouts::keep(const QString& key, Entry& entry) {
    // The old node goes first, or the key would stand in the list twice.
    if (entry.kept)
        recent_.erase(entry.recent);
    recent_.push_front(key);
    entry.recent = recent_.begin();
    entry.kept = true;
    // The key just pushed is at the front, so it is not the one dropped. Releasing an entry erases
    // its node; a key without an entry is popped directly, so each turn shortens the list.
    while (int(recent_.size()) > kKeptRowLayouts) {
        const auto dropped = entries_.find(recent_.back());
        if (dropped != entries_.end())
            release(*dropped);
        else
            recent_.pop_back();
    }
}

void ThreadLayouts::release(Entry& entry) {
    if (entry.kept)
        recent_.erase(entry.recent);
    entry.kept = false;
    entry.bubble.reset();
    entry.typing.reset();
}

ThreadLayouts::Height ThreadLayouts::height(const ThreadRow& row, const ChatState& state,
                                            const BubbleViewState& view, Width width) {
    if (const auto found = entries_.find(row.key); found != entries_.end() && !found->heights.empty()) {
        if (found->lastHeight && found->lastHeight->first == width)
            return {found->lastHeight->second, false};
        if (const auto exact = found->heights.find(widthKey(width)); exact != found->heights.end())
            return {exact->second, false};
        // The nearest known width stands in until the row shows.
        const auto near = found->heights.lower_bound(widthKey(width));
        // Takes the next wider known width, or the widest when none is wider. With 400 and 600
        // known, 500 and 700 both use the height at 600. Stepping back is valid as the map is not
        // empty here.
        const auto& use = near != found->heights.end() ? *near : *std::prev(near);
        return {use.second, true};
    }
    // With no height known at any width, the row is laid out at once.
    return {laidOut(row, state, view, width).heights[widthKey(width)], false};
}

std::optional<int> ThreadLayouts::exactHeight(const QString& key, Width width) const {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return std::nullopt;
    const auto exact = found->heights.find(widthKey(width));
    return exact == found->heights.end() ? std::nullopt : std::optional<int>(exact->second);
}

// The cache owns the result. It goes when the row is laid out at another width, forgotten or
// pushed out by later rows, so callers should fetch it anew rather than store it.
const BubbleLayout* ThreadLayouts::layout(const ThreadRow& row, const ChatState& state,
                                          const BubbleViewState& view, Width width) {
    return laidOut(row, state, view, width).bubble.get();
}

const TypingLayout* ThreadLayouts::typing(const ThreadRow& row, Width width) {
    // A typing row's layout reads no state, so an empty one fills the parameter.
    static const ChatState none;
    return laidOut(row, none, {}, width).typing.get();
}

std::vector<QString> ThreadLayouts::codeSettled(const QString& language, const QString& code, bool plain) {
    const std::pair block{language, code};
    std::vector<QString> changed;
    for (auto entry = entries_.begin(); entry != entries_.end(); ++entry) {
        const auto& bubble = entry->bubble;
        if (!bubble || std::find(bubble->pendingCode.begin(), bubble->pendingCode.end(), block) ==
                           bubble->pendingCode.end())
            continue;
        if (!plain) {
            changed.push_back(entry.key());
            continue;
        }
        // The same layout (its text layouts shared), no longer waiting for this block.
        auto settled = std::make_shared<BubbleLayout>(*bubble);
        std::erase(settled->pendingCode, block);
        settled->codePending = !settled->pendingCode.empty();
        entry->bubble = std::move(settled);
    }
    // Heights stay, so the row still reports its old height until it is laid out again.
    for (const QString& key : changed) forget(key, false);
    return changed;
}

void ThreadLayouts::forget(const QString& key, bool heights) {
    const auto found = entries_.find(key);
    if (found == entries_.end())
        return;
    // Released before the entry is erased, so that its key does not stay behind in the recency
    // list.
    release(*found);
    if (heights)
        entries_.erase(found);
}

}  // namespace tandrell::chat::screens
