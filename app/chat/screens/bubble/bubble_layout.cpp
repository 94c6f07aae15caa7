/*
 * Turns one chat message into the positioned rects, prepared texts and colours of its row; nothing
 * is painted here. The work runs through a single BubbleLayout in a fixed order: colours, then
 * measuring, which settles the bubble's width, then placing the measured pieces down one column,
 * which gives the height, and last the scale, frame, tail and hover bar. Placing works with the
 * bubble at x = 0 in left-to-right terms, and only the last step shifts the inner rects and
 * mirrors them for right-to-left. Measuring and placing use the same paddings and width helpers,
 * so a size changed on one side alone makes texts wrap early or overlap.
 */
#include "chat/screens/bubble/bubble_layout.h"

#include "chat/screens/bubble/bubble_metrics.h"
#include "chat/screens/bubble/bubble_text.h"
#include "chat/screens/bubble/compact_timestamp.h"
#include "chat/screens/formatting/code_highlighter.h"
#include "chat/screens/formatting/message_markup.h"
#include "platform/ui/font_setup.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/color_utils.h"

#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace tandrell::chat::screens {
namespace {

// These sizes are in content coordinates, before the row's scale is applied.
constexpr double kPaddingX = 10;
constexpr double kPaddingY = 6;
constexpr double kGap = 4;
constexpr double kFontSize = 16;
constexpr double kMetaFontSize = 12.5;
constexpr double kTailWidth = 18;
constexpr double kTailHeight = 30;
// The part of the tail outside the bubble: of its 18 units of width 7 stick out and the other 11
// overlap the bubble.
constexpr double kTailOverhang = 7;
constexpr double kHoverGap = 8;
constexpr double kActionButton = 28;
// Three buttons with two gaps between them: 3 * 28 + 2 * 4 = 92.
constexpr double kActionSlotWidth = 3 * kActionButton + 2 * kGap;
constexpr double kStatusGap = 3;
constexpr double kPillHeight = 24;
constexpr double kCodePadding = 12;
constexpr double kCardMaximumWidth = 400;
constexpr double kCardSquareImage = 80;
constexpr double kCardAccent = 5;

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The id is held as JSON and may be a string or an integer; both become text so that it can be
// looked up in the chat state. Anything else, null included, gives an empty string.
QString idText(const GetChatMessagesItem& message) {
    const auto& id = message.id.json();
    if (id.is_string())
        return qs(id.get<std::string>());
    if (id.is_number_integer())
        return QString::number(id.get<std::int64_t>());
    return {};
}

QString translated(const BubbleEnvironment& env, const char* key) {
    const QString k = QString::fromLatin1(key);
    return env.translate ? env.translate(k) : k;
}

// Pixel sizes are whole numbers in Qt, so a size is rounded, halves upwards: 12.5 becomes 13. A
// negative weight keeps the font's own weight, while italic is set either way, so the default
// clears it on a font that had it.
QFont sized(QFont font, double pixels, int weight = -1, bool italic = false) {
    font.setPixelSize(int(std::lround(pixels)));
    if (weight >= 0)
        font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

// Replaces the colour's opacity and does not multiply it with the one it had.
QColor alpha(QColor color, double a) {
    color.setAlphaF(float(a));
    return color;
}

// The scheme has no tertiary container: a tint of the tertiary colour over the surface, so that the
// bubble's text stays readable in both themes.
QColor tertiaryContainer(const shell::ColorScheme& scheme) {
    constexpr double kTint = 0.25;
    return shell::lerpColor(scheme.surface, scheme.tertiary, kTint);
}

// Everything measured before the bubble's width is known.
struct Pieces {
    // An empty request means the message has no such line. quoteName and quoteText are set
    // together, so a test of the name covers both; time is filled for every message, and the meta
    // row reads it without a test.
    std::optional<TextRequest> sender, forwarded, quoteName, quoteText, edited, time;
    // The styles travel with the formatted text because measuring and placing both build their
    // request from the pair.
    struct Text {
        FormattedText formatted;
        SpanStyles styles;
    };
    struct Code {
        CodeBlockSegment segment;
        HighlightedCode colored;
        QFont font;
    };
    std::vector<std::variant<Text, Code>> content;
    // Their rects hold a size only; placeBody gives them a position.
    std::vector<BubbleTile> tiles;
    std::vector<std::pair<QString, QString>> pendingCode;
};

// An answered message without a recorded type counts as text.
QString quoteIconPath(const GetChatMessagesItem& message) {
    // The quote knows the answered message's type only; its attachments are not in the record.
    return messageKindIconPath(qs(message.replyToMessageType.value_or("text")));
}

// Splits the text into plain segments and fenced code blocks and appends them to the content in
// their order. Used for a message's own text and for the caption under attachments.
void addFormatted(Pieces& pieces, const QString& text, const QFont& font, const QColor& color, bool dark,
                  Qt::LayoutDirection direction) {
    const SpanStyles styles = messageSpanStyles(font, color, kFontSize, dark);
    for (const auto& segment : parseSegments(text)) {
        if (const auto* plain = std::get_if<TextSegment>(&segment)) {
            // A segment with nothing left after trimming adds no item, so blank text around a code
            // block does not leave an empty row with its gap.
            const QString shown = trimmedEnd(plain->text);
            if (!shown.isEmpty())
                pieces.content.emplace_back(Pieces::Text{formatSpans(shown, styles), styles});
            continue;
        }
        const auto& block = std::get<CodeBlockSegment>(segment);
        QFont codeFont = styles.codeFont;
        // Plain at once; the colours come from the highlighter's thread and the view lays the row out again.
        const auto known = CodeHighlighter::instance().highlight(block.language, block.code);
        // Two kinds of "no colours" are told apart here. Without any answer the block is listed as
        // pending; an answer that holds nothing also leaves the block plain, but there is nothing
        // more to wait for.
        if (!known)
            pieces.pendingCode.emplace_back(block.language.toLower(), block.code);
        // The fallback wraps the whole code in one node without a class and sends it through
        // colourCode as well, so plain and coloured blocks come out in the same form for measuring
        // and placing.
        HighlightedCode colored =
            known && *known ? colourCode(**known, dark, codeFont)
                            : colourCode({HighlightNode{QString(), block.code, {}}}, dark, codeFont);
        pieces.content.emplace_back(Pieces::Code{block, std::move(colored), codeFont});
    }
    (void)direction;
}

// The index is the attachment's position in the message and stays with the tile, so that a click
// on it can name the right attachment.
BubbleTile tileFor(const core::models::GetChatMessagesItemMedia& media, int index) {
    BubbleTile tile;
    tile.index = index;
    tile.type = qs(media.type);
    tile.name = media.name.empty() ? QStringLiteral("?") : qs(media.name);
    if (media.type == "image") {
        // A local copy wins over the remote address. With neither, the URL is empty and the icon
        // set below is what remains to show.
        if (media.localPath)
            tile.imageUrl = QUrl::fromLocalFile(qs(*media.localPath));
        else
            tile.imageUrl = QUrl(qs(media.url.value_or("")));
        tile.iconPath = QStringLiteral(":/icons/filled_broken_image.svg");
        tile.rect = QRectF(0, 0, kTileWidth, kTileHeight);
    } else if (media.type == "video") {
        // A video without a thumbnail keeps an empty image URL; the video's own address is not
        // used as a picture.
        if (media.thumbnailUrl)
            tile.imageUrl = QUrl(qs(*media.thumbnailUrl));
        tile.iconPath = QStringLiteral(":/icons/filled_play_arrow.svg");
        tile.rect = QRectF(0, 0, kTileWidth, kTileHeight);
    } else {
        tile.iconPath = media.type == "audio"      ? QStringLiteral(":/icons/filled_audiotrack.svg")
                        : media.type == "document" ? QStringLiteral(":/icons/filled_insert_drive_file.svg")
                                                   : QStringLiteral(":/icons/filled_attach_file.svg");
        tile.rect = QRectF(0, 0, kTileWidth, media.type == "audio" ? kVoiceNoteTileHeight : kFileRowHeight);
    }
    return tile;
}

// Decides which texts, tiles and code blocks the message has and prepares each with its font and
// colour, but gives none a position. The colours are copied into the requests, so they must be
// final before this runs.
Pieces measurePieces(const GetChatMessagesItem& message, const ChatState& state, bool own,
                     const QColor& textColor, const QColor& metaColor, const BubbleEnvironment& env) {
    Pieces p;
    const QFont& font = env.font;
    const auto dir = env.direction;
    // Only other people's messages in a group carry a name. With no conversation selected the row
    // is treated as one outside a group.
    const bool group = state.selectedConversation && state.selectedConversation->isGroup;
    if (!own && group) {
        const std::string name =
            message.senderUserName.value_or(message.senderClientName.value_or("Unknown"));
        // An empty name is caught here because value_or replaces only a missing one.
        const QString shown = qs(name).isEmpty() ? QStringLiteral("Unknown") : qs(name);
        // The colour is derived from the name as shown, in the same way as for the name in a
        // quote.
        p.sender = TextRequest{
            shown, sized(font, 14, 700), shell::ColorUtils::colorFromUsername(shown), {}, 1, false, dir};
    }
    if (message.isForwarded) {
        QString text = translated(env, "forwarded");
        if (message.forwardedFromName)
            text += u' ' + translated(env, "from") + u' ' + qs(*message.forwardedFromName);
        p.forwarded = TextRequest{text, sized(font, 13, -1, true), metaColor, {}, 1, false, dir};
    }
    if (message.replyToMessageId) {
        const auto name =
            message.replyToSenderUserName.value_or(message.replyToSenderClientName.value_or(""));
        const QString shown = name.empty() ? translated(env, "unknownCaller") : qs(name);
        // Missing and empty mean different things: no recorded content says the answered message
        // is unavailable, empty content says it had media but no text.
        const QString quoted = !message.replyToMessageContent ? translated(env, "messageUnavailable")
                               : message.replyToMessageContent->empty() ? translated(env, "mediaMessage")
                                                                        : qs(*message.replyToMessageContent);
        p.quoteName = TextRequest{
            shown, sized(font, 13, 600), shell::ColorUtils::colorFromUsername(shown), {}, 1, false, dir};
        p.quoteText = TextRequest{quoted, sized(font, 14), textColor, {}, 2, true, dir};
    }
    const bool dark = env.dark();
    // Attachments change the source of the text: with at least one, the caption is shown and the
    // message's content is not. An empty attachment list counts as none.
    if (message.media && !message.media->empty()) {
        for (std::size_t i = 0; i < message.media->size(); ++i)
            p.tiles.push_back(tileFor((*message.media)[i], int(i)));
        if (message.caption && !message.caption->empty())
            addFormatted(p, qs(*message.caption), font, textColor, dark, dir);
    } else {
        addFormatted(p, qs(message.content), font, textColor, dark, dir);
    }
    if (message.isEdited)
        p.edited = TextRequest{
            QStringLiteral("edited"), sized(font, kMetaFontSize, -1, true), metaColor, {}, 1, false, dir};
    p.time = TextRequest{formatCompactTimestamp(message.createdAt, env.now, env.locale),
                         sized(font, kMetaFontSize),
                         metaColor,
                         {},
                         1,
                         false,
                         dir};
    return p;
}

// Builds the same request as placeCode, so the width that sizes the bubble is also the one that
// limits the scroll. Code runs left to right even in a right-to-left interface.
double codeContentWidth(const Pieces::Code& code) {
    TextRequest request{code.colored.text, code.font, QColor(), code.colored.formats, 0, false,
                        Qt::LeftToRight};
    return naturalWidth(request);
}

// Gives one pill per entry of the reactions map, in the map's order. The rects stay empty until
// placePills.
std::vector<BubblePill> pillsFor(const GetChatMessagesItem& message, const BubbleEnvironment& env) {
    std::vector<BubblePill> pills;
    for (const auto& [emoji, data] : message.reactionsMap) {
        BubblePill pill;
        pill.emoji = qs(emoji);
        pill.countText = QString::number(data.count);
        QStringList names;
        // Has to be known before pillWidth is called, because the user's own reaction has a bold,
        // usually wider count.
        pill.mine = reactedByClient(data, env.clientId);
        for (const auto& reactor : data.reactors) {
            const std::string name = reactor.name.value_or("");
            // Reactors without a name still take a place in the tooltip, under the text for an
            // unknown caller.
            names << (name.empty() ? translated(env, "unknownCaller") : qs(name));
        }
        pill.tooltip = names.join(QStringLiteral(", "));
        pills.push_back(std::move(pill));
    }
    return pills;
}

// The emoji and the count are measured with different fonts, as the emoji needs one that prefers
// emoji glyphs. The space before the count is part of the measured text, and 16 is added for the
// room at the sides. Both the bubble's width and the wrapping of the pills rely on this result.
double pillWidth(const BubblePill& pill, const QFont& font) {
    const QFont text = sized(font, 13, pill.mine ? 700 : 400);
    const QFontMetricsF emoji(platform::ui::FontSetup::emojiFirst(text));
    const QFontMetricsF count(text);
    return std::ceil(emoji.horizontalAdvance(pill.emoji) + count.horizontalAdvance(u' ' + pill.countText)) +
           16;
}

// Adds up the same items and gaps that placeMeta steps over: for an own, edited message that is
// edited + 4 + time + 3 + status. A new item in the row has to be added in both places.
double metaWidth(const Pieces& p, bool own, double statusSize) {
    double width = naturalWidth(*p.time);
    if (p.edited)
        width += naturalWidth(*p.edited) + kGap;
    if (own)
        width += kStatusGap + statusSize;
    return width;
}

// Every rect inside the bubble: texts with their links and inline code, icons, the quote, the status, code
// blocks, tiles, pills and the link card. The bubble's frame, tail and hover bar are not among them.
template <class Visit>
void forEachInnerRect(BubbleLayout& l, Visit&& visit) {
    // The links and inline code boxes of a text have rects of their own in the same coordinates as
    // the text, so they have to move with it or clicks and backgrounds would miss the words.
    auto text = [&](std::optional<BubbleText>& t) {
        if (!t)
            return;
        visit(t->rect);
        for (auto& [rect, url] : t->links) visit(rect);
        for (auto& box : t->codeBoxes) visit(box);
    };
    // Shifting and mirroring both go through this walk. A rect added to the layout but not visited
    // here would stay where the column put it while the rest of the bubble moves.
    for (auto* t : {&l.sender, &l.forwarded, &l.quoteName, &l.quoteText, &l.edited, &l.time}) text(*t);
    for (QRectF* r : {&l.forwardIcon, &l.quote, &l.quoteIcon, &l.status}) visit(*r);
    for (auto& item : l.content) {
        text(item.text);
        if (item.code) {
            visit(item.code->frame);
            visit(item.code->header);
            visit(item.code->viewport);
        }
    }
    for (auto& tile : l.tiles) visit(tile.rect);
    for (auto& pill : l.pills) visit(pill.rect);
    if (l.linkCard) {
        visit(l.linkCard->rect);
        visit(l.linkCard->accentBar);
        visit(l.linkCard->image);
        text(l.linkCard->title);
        text(l.linkCard->description);
    }
}

// Mirrors a rect across the row for right-to-left layouts.
QRectF mirrored(const QRectF& r, double width) {
    // The old right edge gives the new left one: in a width of 300, a rect from 10 to 60 lands at
    // 240 to 290 with its size unchanged.
    return QRectF(width - r.right(), r.top(), r.width(), r.height());
}

// Expects rects that are already in the content box, frame and hover bar included. The width is
// that of the whole unscaled box, the bubble with its gap and action slot, and not the row's.
void mirrorLayout(BubbleLayout& l, double width) {
    for (QRectF* r :
         {&l.bubble, &l.tail, &l.actionSlot, &l.actionBar, &l.replyButton, &l.reactButton, &l.moreButton})
        *r = mirrored(*r, width);
    forEachInnerRect(l, [width](QRectF& r) { r = mirrored(r, width); });
    l.tailOnRight = !l.tailOnRight;
}

// Builds one block from the top: the header strip if there is a language, the padded viewport,
// then the frame around both. Its height follows from the number of lines alone, as the code is
// not wrapped.
BubbleCodeBlock placeCode(const Pieces::Code& code, const BubbleViewState& view, std::size_t index, double x,
                          double y, double width, bool dark, const QFont& font) {
    BubbleCodeBlock block;
    block.language = code.segment.language.toLower();
    block.background = codeRootBackground(dark);
    block.border = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20);
    block.headerFill = QColor::fromRgba(dark ? 0xFF16213E : 0xFFEEF1F5);
    block.headerText = QColor::fromRgba(dark ? 0xFF8696A0 : 0xFF6E7781);
    double top = y;
    if (!block.language.isEmpty()) {
        const QFont headerFont = sized(font, codeHeaderFontSize(kFontSize));
        // The strip spans the full width, without the code's padding, and its bottom is where the
        // padded area starts. Without a language the rect stays empty and the code moves up.
        block.header = QRectF(x, top, width, std::ceil(QFontMetricsF(headerFont).height()) + 8);
        top = block.header.bottom();
    }
    // Line height 1.5 of the code's size.
    const auto lines = code.colored.text.count(u'\n') + 1;
    const double lineHeight = std::ceil(codeFontSize(kFontSize) * 1.5);
    // Text with two newlines takes three line heights. The width is kept from going below zero in
    // a bubble narrower than the padding.
    block.viewport = QRectF(x + kCodePadding, top + kCodePadding, std::max(0.0, width - 2 * kCodePadding),
                            double(lines) * lineHeight);
    block.contentWidth = codeContentWidth(code);
    const double maximumScroll = std::max(0.0, block.contentWidth - block.viewport.width());
    // The stored offsets may be fewer than the blocks; a block without one starts at its left
    // edge.
    const double wanted = index < view.codeScroll.size() ? view.codeScroll[index] : 0.0;
    // A stored offset can be out of range once the width has changed. With code 500 wide in a
    // viewport of 300 the range is 0 to 200, so a stored 260 is laid out as 200. The view's own
    // value is left as it is.
    block.scroll = std::clamp(wanted, 0.0, maximumScroll);
    // Measured from y, so the height takes in the header strip when there is one.
    block.frame = QRectF(x, y, width, block.viewport.bottom() + kCodePadding - y);
    TextRequest request{code.colored.text, code.font, QColor(), code.colored.formats, 0, false,
                        Qt::LeftToRight};
    // The lines are laid out from the viewport's corner without the scroll, which is only recorded
    // in the block.
    auto laid = layoutText(request, block.viewport.topLeft(), block.viewport.width());
    // Space the lines at the block's line height.
    auto spaced = std::const_pointer_cast<QTextLayout>(laid.text);
    for (int i = 0; i < spaced->lineCount(); ++i) {
        QTextLine line = spaced->lineAt(i);
        line.setPosition(QPointF(0, i * lineHeight + (lineHeight - line.height()) / 2));
    }
    block.code = spaced;
    return block;
}

// The row's colours: the bubble by side and theme (tinted for the search hit), its border and the texts.
void colourBubble(BubbleLayout& l, const GetChatMessagesItem& message, const ChatState& state,
                  const BubbleViewState& view, const BubbleEnvironment& env) {
    // The scheme is read without a null test, so the caller must supply one. This step runs before
    // any measuring because the text requests copy textColor and metaColor.
    const bool dark = env.dark();
    const auto& scheme = *env.scheme;
    const QColor bubbleColor =
        QColor::fromRgba(l.own ? (dark ? 0xFF005C4B : 0xFFD9FDD3) : (dark ? 0xFF202C33 : 0xFFFFFFFF));
    l.textColor = QColor::fromRgba(dark ? 0xFFE9EDEF : 0xFF111B21);
    l.metaColor = alpha(l.textColor, 0.58);
    // The tail keeps the colour of its side; the search tint below goes to the bubble alone.
    l.tailColor = bubbleColor;
    const auto hit = state.currentSearchHighlightId();
    // Search hits are compared as integers, so a message whose id is a string does not match.
    const bool searchHit =
        hit && message.id.json().is_number_integer() && *hit == message.id.json().get<std::int64_t>();
    l.bubbleColor = searchHit ? alpha(tertiaryContainer(scheme), 0.75) : bubbleColor;
    // A jump target outranks a search hit for the border. A row that is both has the tinted fill
    // of the hit and the border of the jump.
    if (view.jumpHighlighted)
        l.borderColor = scheme.secondary;
    else if (searchHit)
        l.borderColor = scheme.tertiary.isValid() ? scheme.tertiary : scheme.secondary;
    // A border colour that neither case has set is an invalid QColor, and that is what marks a row
    // without a border.
    l.borderWidth = l.borderColor.isValid() ? 2 : 0;
    l.primary = scheme.primary;
    l.linkAccent = env.palette ? env.palette->linkPreviewAccent() : scheme.primary;
}

// What the measure phase gives the place phase.
struct Measured {
    Pieces pieces;
    // Stays 0 for messages from others, which have no status icon.
    double statusSize = 0;
    double width = 0;  // the bubble's
    double inner = 0;  // its column's, inside the padding
};

// The widest the bubble's texts, meta row and pills would be on one line; tiles and the link card do not
// take part.
double naturalBubbleWidth(const Pieces& p, const std::vector<BubblePill>& pills, bool own, double statusSize,
                          const BubbleEnvironment& env) {
    // Starting from the meta row means the time and status fit on one line whenever the maximum
    // width allows it.
    double natural = metaWidth(p, own, statusSize);
    // The forwarded line adds 18 for its icon, 14 wide, and the space of 4 after it, just as
    // placeHeader sets it out.
    for (const auto* t : {&p.sender, &p.forwarded})
        if (*t)
            natural = std::max(natural, naturalWidth(**t) + (t == &p.forwarded ? 18 : 0));
    // The 42 added here is the room placeHeader keeps beside the quote's texts: 4 + 8 + 22 = 34
    // before them and 8 after.
    if (p.quoteName)
        natural = std::max(natural,
                           std::max(naturalWidth(*p.quoteName), naturalWidth(*p.quoteText)) + 4 + 8 + 22 + 8);
    for (const auto& item : p.content) {
        if (const auto* text = std::get_if<Pieces::Text>(&item))
            natural = std::max(natural,
                               naturalWidth(formattedRequest(text->formatted, text->styles, env.direction)));
        else
            natural = std::max(natural, codeContentWidth(std::get<Pieces::Code>(item)) + 2 * kCodePadding);
    }
    // Each pill brings a gap and the last one is taken off again: pills of 40 and 50 need 44 + 54
    // - 4 = 94.
    double pillsRow = 0;
    for (const auto& pill : pills) pillsRow += pillWidth(pill, env.font) + kGap;
    return std::max(natural, pillsRow - (pills.empty() ? 0 : kGap));
}

// Measures the message's pieces, its status and pills, and the bubble's width between its minimum and its
// maximum.
Measured measureBubble(BubbleLayout& l, const GetChatMessagesItem& message, const ChatState& state,
                       double availableWidth, const BubbleEnvironment& env) {
    const std::string id = idText(message).toStdString();
    const bool failed = l.own && state.isFailed(id);
    // The status kind must be set before the status size, since the size depends on it and in turn
    // widens the meta row.
    if (l.own)
        l.statusKind = messageStatusKind(message, env.clientId, failed);
    Measured m;
    m.statusSize = l.statusKind ? messageStatusIconSize(*l.statusKind, MessageStatusForm::bubble) : 0;
    m.pieces = measurePieces(message, state, l.own, l.textColor, l.metaColor, env);
    // Read before the next line moves the list out of the pieces, after which it could no longer
    // be relied on.
    l.codePending = !m.pieces.pendingCode.empty();
    l.pendingCode = std::move(m.pieces.pendingCode);
    l.pills = pillsFor(message, env);
    // The limit follows the window's width; the row's width stands in when the window's is not
    // given.
    const double maximum = bubbleMaximumWidth(env.windowWidth > 0 ? env.windowWidth : availableWidth);
    // Capped at the maximum because std::clamp requires its lower bound not to exceed the upper
    // one, which a very narrow window could otherwise break.
    const double minimum = std::min(bubbleMinimumWidth(message), maximum);
    const double natural = naturalBubbleWidth(m.pieces, l.pills, l.own, m.statusSize, env);
    // Rounding up keeps the longest line from wrapping for want of a fraction: 150.3 of text plus
    // 20 of padding becomes 171, which leaves 151 inside. Beyond the maximum the texts wrap and
    // code blocks scroll.
    m.width = std::clamp(std::ceil(natural + 2 * kPaddingX), minimum, maximum);
    m.inner = m.width - 2 * kPaddingX;
    return m;
}

// The column, top to bottom, in left-to-right coordinates with the bubble at x = 0.
struct Column {
    double x = kPaddingX;
    double y = kPaddingY;
    double inner = 0;
    // Leaves a gap after the piece, so y is the top of the next one.
    void next(double height) { y += height + kGap; }
};

// The sender's name, the forwarded line and the reply quote.
void placeHeader(BubbleLayout& l, const Pieces& p, const GetChatMessagesItem& message, bool dark, Column& c) {
    const double x = c.x;
    if (p.sender) {
        l.sender = layoutText(*p.sender, {x, c.y}, c.inner);
        c.next(l.sender->rect.height());
    }
    if (p.forwarded) {
        // The icon is 14 wide and the text starts 18 in, which leaves 4 between them.
        l.forwardIcon = QRectF(x, c.y + 1, 14, 14);
        l.forwarded = layoutText(*p.forwarded, {x + 18, c.y}, c.inner - 18);
        c.next(l.forwarded->rect.height());
    }
    if (p.quoteName) {
        const double y = c.y;
        // The texts start 34 from the quote's left edge; the icon lies at 10 to 26, in the space
        // before them.
        const double textX = x + 4 + 8 + 22;
        const double textWidth = std::max(0.0, c.inner - (textX - x) - 8);
        // The order matters: the quoted text hangs from the bottom of the name, and the quote's
        // own height is known only once both are laid out.
        l.quoteName = layoutText(*p.quoteName, {textX, y + 6}, textWidth);
        l.quoteText = layoutText(*p.quoteText, {textX, l.quoteName->rect.bottom() + 2}, textWidth);
        l.quote = QRectF(x, y, c.inner, l.quoteText->rect.bottom() + 6 - y);
        l.quoteIcon = QRectF(x + 4 + 6, y + 6, 16, 16);
        l.quoteIconPath = quoteIconPath(message);
        l.quoteAccent = l.quoteName->text ? p.quoteName->color : QColor();
        l.quoteFill = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10);
        c.next(l.quote.height());
    }
}

// The attachment tiles, then the texts and code blocks.
void placeBody(BubbleLayout& l, const Pieces& p, const BubbleViewState& view, const BubbleEnvironment& env,
               Column& c) {
    for (BubbleTile tile : p.tiles) {
        // Only the width gives way in a narrow bubble; the tile's height stays as measured.
        tile.rect = QRectF(c.x, c.y, std::min(tile.rect.width(), c.inner), tile.rect.height());
        c.next(tile.rect.height());
        l.tiles.push_back(tile);
    }
    // Counts code blocks only, to match the order of the stored scroll offsets: in text, code,
    // text, code the blocks are 0 and 1.
    std::size_t codeIndex = 0;
    for (const auto& item : p.content) {
        BubbleContentItem placed;
        if (const auto* text = std::get_if<Pieces::Text>(&item)) {
            placed.text = layoutFormatted(text->formatted, text->styles, {c.x, c.y}, c.inner, env.direction);
            c.next(placed.text->rect.height());
        } else {
            // The block starts 4 lower than the column, and the 8 added to its height below covers
            // that and another 4 under it.
            placed.code = placeCode(std::get<Pieces::Code>(item), view, codeIndex++, c.x, c.y + 4, c.inner,
                                    env.dark(), env.font);
            c.next(placed.code->frame.height() + 8);
        }
        l.content.push_back(std::move(placed));
    }
}

// The link preview card: a wide picture above the title and description, or a square one beside them.
BubbleLinkCard placeLinkCard(const LinkPreviewData& data, const QColor& textColor,
                             const BubbleEnvironment& env, const Column& c) {
    const double x = c.x;
    const double y = c.y;
    BubbleLinkCard card;
    card.data = data;
    const double width = std::min(kCardMaximumWidth, c.inner);
    // A picture of unknown size is neither square nor wide, so the card then has no image rect.
    const bool square =
        card.data.imageSize.isValid() && card.data.imageSize.width() == card.data.imageSize.height();
    const double textX = x + kCardAccent + 8;
    // Takes off the accent bar and 8 on each side, and for a square picture its 80 and another 8.
    // A card 400 wide has 379 for its texts, or 291 beside a square picture.
    double textWidth = width - kCardAccent - 16 - (square ? kCardSquareImage + 8 : 0);
    textWidth = std::max(0.0, textWidth);
    double cy = y + 6;
    if (card.data.imageSize.isValid() && !square) {
        const double imageWidth = width - kCardAccent - 16;
        // Keeps the picture's proportions up to a height of 200: at a width of 379, 1200 x 630
        // gives 199, while 800 x 600 would give 284 and is held at 200. The inner maximum avoids
        // dividing by a width of zero, which Qt still counts as a valid size.
        const double h = std::min(
            200.0, imageWidth * card.data.imageSize.height() / std::max(1, card.data.imageSize.width()));
        card.image = QRectF(textX, cy, imageWidth, std::ceil(h));
        cy = card.image.bottom() + 6;
    }
    if (!card.data.title.isEmpty()) {
        card.title =
            layoutText({card.data.title, sized(env.font, 22, 700), textColor, {}, 2, true, env.direction},
                       {textX, cy}, textWidth);
        cy = card.title->rect.bottom() + 4;
    }
    if (!card.data.description.isEmpty()) {
        card.description =
            layoutText({card.data.description, sized(env.font, 14), textColor, {}, 3, true, env.direction},
                       {textX, cy}, textWidth);
        cy = card.description->rect.bottom() + 4;
    }
    // A square picture does not push the texts down, so it only sets a least height. It ends at y
    // + 86, which makes the card at least 94 high even with a short title.
    if (square) {
        card.image = QRectF(x + width - 8 - kCardSquareImage, y + 6, kCardSquareImage, kCardSquareImage);
        cy = std::max(cy, card.image.bottom() + 6);
    }
    card.rect = QRectF(x, y, width, cy + 2 - y);
    // Last, because the bar is as tall as the finished card.
    card.accentBar = QRectF(x, y, kCardAccent, card.rect.height());
    return card;
}

// The meta row at the trailing edge, as narrow as its items: edited, the time, the status.
void placeMeta(BubbleLayout& l, const Pieces& p, double statusSize, Column& c) {
    const double y = c.y;
    const double width = metaWidth(p, l.own, statusSize);
    // Starts far enough left for the items to end at the column's right edge; right-to-left rows
    // get their side from the later mirroring.
    double mx = c.x + c.inner - width;
    const double timeHeight = std::ceil(QFontMetricsF(p.time->font).height());
    // The taller of the time and the status sets the row's height, and both are centred in it.
    const double rowHeight = std::max(timeHeight, statusSize);
    if (p.edited) {
        l.edited = layoutText(*p.edited, {mx, y}, naturalWidth(*p.edited));
        mx += l.edited->rect.width() + kGap;
    }
    l.time = layoutText(*p.time, {mx, y + (rowHeight - timeHeight) / 2}, naturalWidth(*p.time));
    mx += l.time->rect.width() + kStatusGap;
    if (l.own)
        l.status = QRectF(mx, y + (rowHeight - statusSize) / 2, statusSize, statusSize);
    // No gap is added here, as this may be the last piece before the bottom padding; placePills
    // adds its own when there are pills.
    c.y += rowHeight;
}

// The reaction pills, wrapped onto as many rows as they need.
void placePills(BubbleLayout& l, const QFont& font, Column& c) {
    if (l.pills.empty())
        return;
    c.y += kGap;
    double px = c.x;
    for (auto& pill : l.pills) {
        const double w = pillWidth(pill, font);
        // The first test keeps a pill wider than the column at the start of its row. Without it
        // such a pill would move down and leave an empty row above.
        if (px > c.x && px + w > c.x + c.inner) {
            px = c.x;
            c.y += kPillHeight + kGap;
        }
        pill.rect = QRectF(px, c.y, w, kPillHeight);
        px += w + kGap;
    }
    c.y += kPillHeight;
}

// Places the measured pieces down the bubble's column; gives the bubble's height.
double placeColumn(BubbleLayout& l, const Measured& m, const GetChatMessagesItem& message,
                   const BubbleViewState& view, const BubbleEnvironment& env) {
    Column c;
    c.inner = m.inner;
    // Each call moves the column's y, so the order of these calls is the order on screen.
    placeHeader(l, m.pieces, message, env.dark(), c);
    placeBody(l, m.pieces, view, env, c);
    // A message with attachments shows no link card, even when its preview has been fetched.
    if (m.pieces.tiles.empty() && view.linkPreview && view.linkPreview->hasCard()) {
        l.linkCard = placeLinkCard(*view.linkPreview, l.textColor, env, c);
        c.next(l.linkCard->rect.height());
    }
    placeMeta(l, m.pieces, m.statusSize, c);
    placePills(l, env.font, c);
    // The last piece leaves no gap behind it, so only the bottom padding is added.
    return std::ceil(c.y + kPaddingY);
}

// The bubble's frame and tail, and the hover bar beside it at `slotX`.
void frameBubble(BubbleLayout& l, double bubbleX, double slotX, double width, double height, bool hovered) {
    // Works in content coordinates from the start, so it must come after the inner rects have been
    // shifted.
    l.bubble = QRectF(bubbleX, 0, width, height);
    const double tailY = (height - kTailHeight) / 2;
    l.tailOnRight = l.own;
    // An own message's tail begins 11 inside the bubble's right edge and ends 7 outside it; the
    // other side is the same in reverse. Mirroring swaps them later.
    l.tail = l.own ? QRectF(bubbleX + width + kTailOverhang - kTailWidth, tailY, kTailWidth, kTailHeight)
                   : QRectF(bubbleX - kTailOverhang, tailY, kTailWidth, kTailHeight);
    // The bar keeps its place while hidden, so it can fade out there; only a hovered row takes its clicks.
    l.actionBar = QRectF(slotX, (height - kActionButton) / 2, kActionSlotWidth, kActionButton);
    if (hovered)
        l.actionSlot = l.actionBar;
    // The bar's buttons in reading order: reply, react, more.
    l.replyButton = QRectF(slotX, l.actionBar.top(), kActionButton, kActionButton);
    l.reactButton = l.replyButton.translated(kActionButton + kGap, 0);
    l.moreButton = l.reactButton.translated(kActionButton + kGap, 0);
}

// The row around the bubble: the scale that fits it, its frame, tail and hover bar, and the content box's
// place. Own messages sit at the trailing edge with the action slot on the inner side of the bubble.
void decorateRow(BubbleLayout& l, double bubbleWidth, double bubbleHeight, const BubbleViewState& view,
                 double availableWidth) {
    const double margin = rowSideMargin(availableWidth);
    const double limit = std::max(0.0, availableWidth - 2 * margin);
    // The slot counts as open, so hovering never changes the scale.
    const double contentWidth = bubbleWidth + kHoverGap + kActionSlotWidth;
    // A bubble of 500 makes a box of 500 + 8 + 92 = 600; with a limit of 480 the row is drawn at
    // 0.8. A box that fits is never enlarged.
    l.scale = contentWidth > limit && contentWidth > 0 ? limit / contentWidth : 1.0;
    l.width = availableWidth;
    // The 4 is unscaled and leaves 2 above the bubble, where the origin is set, and about 2 below.
    l.height = std::ceil(bubbleHeight * l.scale + 4);
    // For an own message the slot takes 0 to 92 and the bubble starts at 100; otherwise the bubble
    // starts at 0 and the slot follows it.
    const double slotX = l.own ? 0 : bubbleWidth + kHoverGap;
    const double bubbleX = l.own ? kHoverGap + kActionSlotWidth : 0;
    // From the bubble's own coordinates into the content box.
    forEachInnerRect(l, [bubbleX](QRectF& r) {
        // Rects of absent items stay null instead of picking up a position.
        if (!r.isNull())
            r.translate(bubbleX, 0);
    });
    frameBubble(l, bubbleX, slotX, bubbleWidth, bubbleHeight, view.hovered);
    // In left-to-right terms the content box of an own message is at the right.
    const double boxWidth = contentWidth * l.scale;
    const double boxX = l.own ? availableWidth - margin - boxWidth : margin;
    l.origin = QPointF(boxX, 2);
    if (l.rightToLeft) {
        // Two mirrorings are needed: the elements inside the unscaled box, then the box inside the
        // row. In a row of 800, a box 400 wide at 20 moves to 380.
        mirrorLayout(l, contentWidth);
        l.origin.setX(availableWidth - boxX - boxWidth);
    }
}

}  // namespace

bool reactedByClient(const core::models::MessageReactionData& reaction, std::int64_t clientId) {
    // Without the test for zero, a reactor stored with client id 0 would pass for the user while
    // nobody is signed in.
    return clientId != 0 &&
           std::any_of(reaction.reactors.begin(), reaction.reactors.end(),
                       [clientId](const auto& reactor) { return reactor.clientId == clientId; });
}

QString messageKindIconPath(const QString& kind) {
    // Lower-casing first lets "Image" and "image" find the same icon; an empty or unknown kind
    // falls through to the attachment icon.
    const QString type = kind.toLower();
    if (type == QLatin1String("text"))
        return QStringLiteral(":/icons/filled_text_snippet.svg");
    if (type == QLatin1String("image"))
        return QStringLiteral(":/icons/filled_image.svg");
    if (type == QLatin1String("video"))
        return QStringLiteral(":/icons/filled_videocam.svg");
    if (type == QLatin1String("audio"))
        return QStringLiteral(":/icons/filled_audiotrack.svg");
    if (type == QLatin1String("document"))
        return QStringLiteral(":/icons/filled_insert_drive_file.svg");
    return QStringLiteral(":/icons/filled_attach_file.svg");
}

QString messageKindIconPath(const GetChatMessagesItem& message) {
    if (message.messageType == "text")
        return messageKindIconPath(QStringLiteral("text"));
    // The first attachment outranks the recorded type: a message marked as a document whose first
    // attachment is an image gets the image icon.
    if (message.media && !message.media->empty())
        return messageKindIconPath(qs(message.media->front().type));
    return messageKindIconPath(qs(message.messageType));
}

bool BubbleEnvironment::dark() const {
    // Without a scheme the environment counts as light.
    return scheme && scheme->brightness == shell::Brightness::dark;
}

BubbleLayout layoutBubble(const GetChatMessagesItem& message, const ChatState& state,
                          const BubbleViewState& view, double availableWidth, const BubbleEnvironment& env) {
    BubbleLayout l;
    // With no signed-in client no message is own, even one whose sender id is 0. This has to be
    // set first, as the colours, the status and the side of the bubble all depend on it.
    l.own = env.clientId != 0 && message.senderClientId == env.clientId;
    l.rightToLeft = env.direction == Qt::RightToLeft;
    colourBubble(l, message, state, view, env);
    Measured measured = measureBubble(l, message, state, availableWidth, env);
    // The height comes out of placing, because wrapped texts and rows of pills are known only once
    // the width is fixed.
    const double bubbleHeight = placeColumn(l, measured, message, view, env);
    decorateRow(l, measured.width, bubbleHeight, view, availableWidth);
    return l;
}

}  // namespace tandrell::chat::screens
