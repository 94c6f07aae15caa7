/*
 * Finds which part of a chat bubble lies under a point and turns clicks on it into hook calls.
 * Both the click handling and the tooltip go through hitTestBubble(), so they agree on what is
 * under the pointer. Points arrive in row coordinates and are converted to the layout's content
 * coordinates for the test; anchors for pop-ups go the other way, to the screen. The dispatcher
 * returns true only when a hook was called, so a missing hook counts as not handled.
 */
#include "chat/screens/bubble/bubble_layout.h"

#include "platform/ui/link_guard.h"

namespace tandrell::chat::screens {
namespace {

bool inText(const std::optional<BubbleText>& text, QPointF p, BubbleHit& hit) {
    if (!text)
        return false;
    // `hit` is written only on a match, so the caller can keep testing with the same object after
    // a miss.
    for (const auto& [rect, url] : text->links) {
        if (rect.contains(p)) {
            hit = {BubbleElement::link, -1, {}, url};
            return true;
        }
    }
    return false;
}

// The bottom centre of a hover-bar button on the screen: the react picker and the menu hang from it.
QPoint buttonAnchor(const BubbleLayout& l, const QRectF& button, QPointF point, QPoint global) {
    // `point` and `global` are the same spot in row and screen coordinates, so their difference
    // carries over. With origin (10, 20), scale 2 and a button bottom centre of (50, 30), the row
    // position is (110, 80); a click at (100, 70), on screen at (600, 400), gives (610, 410).
    const QPointF bottomCentre = l.origin + l.scale * QPointF(button.center().x(), button.bottom());
    return global + (bottomCentre - point).toPoint();
}

std::optional<std::int64_t> serverId(const GetChatMessagesItem& message) {
    if (message.id.json().is_number_integer())
        return message.id.json().get<std::int64_t>();
    return std::nullopt;
}

}  // namespace

// Tests go from special to general and the first match wins, so their order decides what an
// overlapping spot means.
BubbleHit hitTestBubble(const BubbleLayout& l, QPointF rowPoint) {
    const QPointF p = l.toContent(rowPoint);
    BubbleHit hit;
    const std::pair<QRectF, BubbleElement> buttons[] = {{l.replyButton, BubbleElement::replyButton},
                                                        {l.reactButton, BubbleElement::reactButton},
                                                        {l.moreButton, BubbleElement::moreButton}};
    // Tested before the bubble's bounds, so the buttons also work outside it. An empty action slot
    // switches off all three.
    for (const auto& [rect, element] : buttons)
        if (!l.actionSlot.isEmpty() && rect.contains(p))
            return {element, -1, {}, {}};
    if (!l.bubble.contains(p))
        return hit;
    for (const auto& pill : l.pills)
        if (pill.rect.contains(p))
            return {BubbleElement::reaction, -1, pill.emoji, {}};
    if (!l.quote.isEmpty() && l.quote.contains(p))
        return {BubbleElement::quote, -1, {}, {}};
    for (const auto& tile : l.tiles)
        if (tile.rect.contains(p))
            return {BubbleElement::attachment, tile.index, {}, {}};
    if (l.linkCard && l.linkCard->rect.contains(p))
        return {BubbleElement::linkCard, -1, {}, l.linkCard->data.url};
    // Counts code blocks only: in text, code, text, code the second block has index 1, not 3.
    int codeIndex = 0;
    for (const auto& item : l.content) {
        if (inText(item.text, p, hit))
            return hit;
        if (item.code) {
            if (item.code->frame.contains(p))
                return {BubbleElement::codeBlock, codeIndex, {}, {}};
            ++codeIndex;
        }
    }
    return {BubbleElement::bubble, -1, {}, {}};
}

bool dispatchBubbleGesture(const BubbleLayout& layout, const GetChatMessagesItem& message,
                           BubbleGesture gesture, QPointF point, QPoint global, QPoint windowCentre,
                           const BubbleHooks& hooks) {
    const BubbleHit hit = hitTestBubble(layout, point);
    auto call = [](const auto& hook, auto&&... args) {
        if (!hook)
            return false;
        hook(std::forward<decltype(args)>(args)...);
        return true;
    };
    // The whole row, margins included, takes double and right clicks; the pills keep their own right click.
    if (gesture == BubbleGesture::secondaryClick) {
        // A right click on a pill does not fall back to the context menu, even when its own hook
        // is missing.
        if (hit.element == BubbleElement::reaction)
            return call(hooks.showReactionDetails);
        return call(hooks.openContextMenu, global);
    }
    if (gesture == BubbleGesture::doubleClick)
        return call(hooks.openContextMenu, windowCentre);
    // Gestures other than the secondary and double click reach this point, and here the part that
    // was hit matters.
    switch (hit.element) {
        case BubbleElement::replyButton:
            return call(hooks.reply);
        case BubbleElement::reactButton:
            return call(hooks.react, buttonAnchor(layout, layout.reactButton, point, global));
        case BubbleElement::moreButton:
            return call(hooks.moreOptions, buttonAnchor(layout, layout.moreButton, point, global));
        case BubbleElement::quote:
            if (!message.replyToMessageId)
                return false;
            return call(hooks.jumpTo, *message.replyToMessageId);
        case BubbleElement::reaction:
            // A message still being sent cannot be reacted to.
            if (!serverId(message))
                return false;
            return call(hooks.reactWith, hit.emoji);
        case BubbleElement::link:
        case BubbleElement::linkCard:
            // A link the guard rejects is reported as not handled, and the hook never sees it.
            if (!platform::ui::isOpenableLink(hit.link))
                return false;
            return call(hooks.openLink, hit.link);
        case BubbleElement::attachment:
            return call(hooks.openAttachment, hit.index);
        // Code blocks, the plain bubble and points outside it have no action here.
        default:
            return false;
    }
}

QString bubbleToolTip(const BubbleLayout& layout, QPointF point) {
    const BubbleHit hit = hitTestBubble(layout, point);
    if (hit.element == BubbleElement::link || hit.element == BubbleElement::linkCard)
        return hit.link.toDisplayString();
    if (hit.element == BubbleElement::reaction) {
        for (const auto& pill : layout.pills)
            if (pill.emoji == hit.emoji)
                return pill.tooltip;
    }
    return {};
}

}  // namespace tandrell::chat::screens
