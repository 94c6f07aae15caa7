/*
 * Paints one message row from a finished BubbleLayout: paintBubble moves the painter into the
 * layout's coordinates, then the helpers draw the parts from back to front. Positions and base
 * colours come from the layout, while the paint context supplies what changes between frames:
 * pointer, pill and bar motion, and images. Nothing is measured again except a file tile's name,
 * which is cut to fit, and a pill's emoji and count. Helpers that set a clip, transform or opacity
 * save the painter first and restore it after, so later parts start from the same state.
 */
#include "chat/screens/bubble/bubble_layout.h"

#include "platform/ui/font_setup.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_extension.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace tandrell::chat::screens {
namespace {

constexpr double kRadius = 10;
constexpr double kSharpRadius = 2;

// A rounded rect whose top corner on one side is sharper.
QPainterPath bubblePath(const QRectF& r, bool sharpTopRight) {
    // The sharp corner goes on the tail's side, since paintBubble passes tailOnRight here: a tail
    // on the right gives a top right radius of 2 and a top left radius of 10.
    const double tl = sharpTopRight ? kRadius : kSharpRadius;
    const double tr = sharpTopRight ? kSharpRadius : kRadius;
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    // arcTo takes the box of the whole circle and counts degrees counterclockwise from three
    // o'clock, so a start of 90 with a sweep of -90 runs clockwise from the top to the right side.
    // Each arc begins where the line before it ended; otherwise Qt would join the two with an
    // extra straight line.
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - kRadius);
    path.arcTo(QRectF(r.right() - 2 * kRadius, r.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 0, -90);
    path.lineTo(r.left() + kRadius, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * kRadius, 2 * kRadius, 2 * kRadius), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// The tail in its 18 × 30 box; for the left side every x is mirrored.
QPainterPath tailPath(const QRectF& box, bool right) {
    const double w = box.width();
    const double h = box.height();
    auto pt = [&](double fx, double fy) {
        // Points are fractions of the box, so one set of curves serves both sides. In a box 18
        // wide, 0.55 lands at 9.9 for a right tail and at 8.1 for a left one.
        const double x = right ? fx * w : w - fx * w;
        return QPointF(box.left() + x, box.top() + fy * h);
    };
    QPainterPath path;
    path.moveTo(pt(0, 0.18));
    // cubicTo takes the two control points first, then the end point.
    path.cubicTo(pt(0.55, 0.06), pt(0.88, 0), pt(1, 0.04));
    path.cubicTo(pt(0.92, 0.18), pt(0.78, 0.32), pt(0.55, 0.5));
    path.cubicTo(pt(0.36, 0.66), pt(0.18, 0.78), pt(0, 0.82));
    path.closeSubpath();
    return path;
}

void drawText(QPainter& painter, const std::optional<BubbleText>& text) {
    if (!text || !text->text)
        return;
    // The code boxes go under the glyphs, so they must be filled before the text is drawn.
    // layoutFormatted has already offset them by the text's top-left, so they need no further
    // shift here.
    if (!text->codeBoxes.empty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(text->codeBackground);
        for (const auto& box : text->codeBoxes) painter.drawRoundedRect(box, 4, 4);
    }
    text->text->draw(&painter, text->rect.topLeft());
}

void drawIcon(QPainter& painter, const QString& path, const QRectF& box, const QColor& color, double dpr) {
    if (path.isEmpty() || box.isEmpty())
        return;
    const QPixmap pixmap = platform::ui::SvgIcon::pixmap(path, color, int(box.width()), dpr);
    // The pixmap's size is in device pixels, so taking all of it as the source fits the whole icon
    // into the box at any pixel ratio.
    painter.drawPixmap(box, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}

void drawCover(QPainter& painter, const QImage& image, const QRectF& box) {
    // Fills the box without distortion by cutting off the overflow equally on both sides. An 800 ×
    // 600 image in a 400 × 268 box scales to 400 × 300; the 32 surplus rows are split, and mapped
    // back by a factor of 2 the source becomes y 32, height 536, at the full width of 800. Both
    // callers rule out a null image first.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    QRectF source(QPointF(0, 0), QSizeF(image.size()));
    const double sx = image.width() / scaled.width();
    const double sy = image.height() / scaled.height();
    source = QRectF((scaled.width() - box.width()) / 2 * sx, (scaled.height() - box.height()) / 2 * sy,
                    box.width() * sx, box.height() * sy);
    painter.drawImage(box, image, source);
}

void drawTile(QPainter& painter, const BubbleLayout& l, const BubbleTile& tile,
              const BubblePaintContext& context) {
    // The callback gets the first chance at every tile. Returning true means it has painted the
    // tile; false, or no callback, falls through to the drawing below.
    if (context.tiles && context.tiles(painter, l, tile))
        return;
    const bool picture = tile.type == QLatin1String("image") || tile.type == QLatin1String("video");
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(tile.rect, picture && tile.type == QLatin1String("video") ? 12 : 8, 8);
    painter.setClipPath(clip);
    if (picture) {
        std::optional<QImage> image;
        if (context.images && !tile.imageUrl.isEmpty())
            image = context.images(tile.imageUrl, tile.rect.size().toSize());
        if (image && !image->isNull())
            drawCover(painter, *image, tile.rect);
        else
            painter.fillRect(tile.rect, QColor(0, 0, 0, 138));
        // A video carries its disc whether or not a picture arrived. An image tile shows its 32
        // mark only while the callback has returned nothing; a returned null image leaves just the
        // dark fill.
        const double mark = tile.type == QLatin1String("video") ? 48 : (image ? 0 : 32);
        if (mark > 0) {
            const QRectF markBox(tile.rect.center() - QPointF(mark / 2, mark / 2), QSizeF(mark, mark));
            if (tile.type == QLatin1String("video")) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawEllipse(markBox);
                // An inset of 10 on each side leaves a 28 icon inside the 48 disc.
                drawIcon(painter, tile.iconPath, markBox.adjusted(10, 10, -10, -10), Qt::black,
                         context.devicePixelRatio);
            } else {
                drawIcon(painter, tile.iconPath, markBox, Qt::white, context.devicePixelRatio);
            }
        }
    } else {
        QColor fill = l.textColor;
        fill.setAlphaF(0.06f);
        painter.fillRect(tile.rect, fill);
        const QRectF icon(tile.rect.left() + 12, tile.rect.center().y() - 14, 28, 28);
        drawIcon(painter, tile.iconPath, icon, l.textColor, context.devicePixelRatio);
        QFont font = painter.font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(l.textColor);
        // Leaves 10 after the icon and 10 before the tile's right edge. For a tile from 0 to 276
        // the icon spans 12 to 40, so the text starts at 50 and is 216 wide.
        const QRectF text(icon.right() + 10, tile.rect.top(), tile.rect.right() - icon.right() - 20,
                          tile.rect.height());
        // The name is cut in the middle so that its start and its file extension both stay
        // readable. The metrics are read after setFont, so they match the font being drawn.
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                         painter.fontMetrics().elidedText(tile.name, Qt::ElideMiddle, int(text.width())));
    }
    painter.restore();
}

void drawCode(QPainter& painter, const BubbleCodeBlock& block, bool hovered) {
    painter.save();
    QPainterPath frame;
    frame.addRoundedRect(block.frame, 8, 8);
    painter.setClipPath(frame);
    painter.fillRect(block.frame, block.background);
    if (!block.header.isEmpty()) {
        painter.fillRect(block.header, block.headerFill);
        painter.setPen(block.border);
        painter.drawLine(block.header.bottomLeft(), block.header.bottomRight());
        QFont font(QStringLiteral("monospace"));
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(block.headerText);
        painter.drawText(block.header.adjusted(12, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         block.language);
    }
    // This inner save confines only the code to the viewport. Intersecting keeps the frame's
    // rounded corners in force, and the restore lifts the viewport clip before the scrollbar is
    // drawn near the frame's bottom edge.
    painter.save();
    painter.setClipRect(block.viewport.adjusted(0, 0, 0, 0), Qt::IntersectClip);
    // Scrolling moves the whole laid out code to the left, and the viewport clip hides what leaves
    // it.
    if (block.code)
        block.code->draw(&painter, block.viewport.topLeft() - QPointF(block.scroll, 0));
    painter.restore();
    // The scrollbar shows only while the pointer is over a block that scrolls.
    if (hovered && block.contentWidth > block.viewport.width() && block.contentWidth > 0) {
        const double track = block.viewport.width();
        // The thumb takes the visible share of the track, but at least 24 so that long lines still
        // leave something to see. With a viewport of 300 and content of 900 it is 100 wide; a
        // scroll of 300 out of 600 puts it halfway along the remaining 200, at 100. Measuring
        // travel as track minus thumb makes it end flush at full scroll.
        const double thumb = std::max(24.0, track * track / block.contentWidth);
        const double range = block.contentWidth - track;
        const double at = range > 0 ? block.scroll / range * (track - thumb) : 0;
        QColor colour = block.headerText;
        colour.setAlphaF(0.6f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawRoundedRect(QRectF(block.viewport.left() + at, block.frame.bottom() - 6, thumb, 4), 2, 2);
    }
    painter.restore();
    // The border comes after the frame's clip is gone, or the clip would trim its outer edge. The
    // half unit inset keeps a line of width 1 wholly inside the frame.
    painter.save();
    painter.setPen(QPen(block.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(block.frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.restore();
}

void drawCard(QPainter& painter, const BubbleLayout& l, const BubbleLinkCard& card) {
    painter.save();
    QColor fill = l.textColor;
    fill.setAlphaF(0.05f);
    QPainterPath shape;
    shape.addRoundedRect(card.rect, 6, 6);
    // The clip also rounds the outer corners of the accent bar, which is filled as a plain
    // rectangle.
    painter.setClipPath(shape);
    painter.fillRect(card.rect, fill);
    painter.fillRect(card.accentBar, l.linkAccent);
    // The image the preview fetch checked under its own limits: never fetched again here.
    if (!card.image.isEmpty() && !card.data.image.isNull())
        drawCover(painter, card.data.image, card.image);
    drawText(painter, card.title);
    drawText(painter, card.description);
    painter.restore();
}

// A pill's look between neutral and own (the primary tint and a bolder count), and between rest and hovered.
void drawPill(QPainter& painter, const BubbleLayout& l, const BubblePill& pill,
              const BubblePillMotion& look) {
    painter.save();
    // Pressed and hovered pills shrink and grow about their centre.
    const QPointF centre = pill.rect.center();
    painter.translate(centre);
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
    // The clamp keeps a motion that overshoots from pushing the colours and the font weight past
    // their two ends.
    const double own = std::clamp(look.own.value_or(0), 0.0, 1.0);
    const double hover = std::clamp(look.hover.value_or(0), 0.0, 1.0);
    QColor neutralFill = l.textColor, ownFill = l.primary;
    // Hover raises only the neutral fill, from 0.07 to 0.12; the own fill has no hover shade.
    neutralFill.setAlphaF(float(0.07 + 0.05 * hover));
    ownFill.setAlphaF(0.16f);
    QColor neutralBorder = l.textColor, ownBorder = l.primary;
    neutralBorder.setAlphaF(0.12f);
    ownBorder.setAlphaF(0.8f);
    painter.setPen(QPen(shell::lerpColor(neutralBorder, ownBorder, own), 1));
    painter.setBrush(shell::lerpColor(neutralFill, ownFill, own));
    painter.drawRoundedRect(pill.rect.adjusted(0.5, 0.5, -0.5, -0.5), pill.rect.height() / 2,
                            pill.rect.height() / 2);
    QFont font = painter.font();
    font.setPixelSize(13);
    const int normal = QFont::Normal, bold = QFont::Bold;
    // The weight follows the same blend as the colours: between 400 and 700, an own value of 0.5
    // gives 550.
    font.setWeight(QFont::Weight(int(std::lround(normal + (bold - normal) * own))));
    // The emoji in the colour face: a text face draws some (a heart) as a plain outline in the pen's colour.
    const QFont emojiFont = platform::ui::FontSetup::emojiFirst(font);
    // The leading space is the gap between emoji and count, and is measured as part of the count's
    // width.
    const QString count = u' ' + pill.countText;
    const double emojiWidth = QFontMetricsF(emojiFont).horizontalAdvance(pill.emoji);
    const double countWidth = QFontMetricsF(font).horizontalAdvance(count);
    QRectF run = pill.rect;
    // Emoji and count need different fonts, so they are drawn separately but centred as one run.
    // With the pill's centre at 50, an emoji of 18 and a count of 12, the run starts at 35 and the
    // count at 53.
    run.setLeft(pill.rect.center().x() - (emojiWidth + countWidth) / 2);
    painter.setPen(shell::lerpColor(l.textColor, l.primary, own));
    painter.setFont(emojiFont);
    painter.drawText(QRectF(run.left(), run.top(), emojiWidth, run.height()), Qt::AlignCenter, pill.emoji);
    painter.setFont(font);
    painter.drawText(QRectF(run.left() + emojiWidth, run.top(), countWidth, run.height()), Qt::AlignCenter,
                     count);
    painter.restore();
}

// The pill's look now: its motion where it moves, else the layout's and the pointer's.
BubblePillMotion pillLook(const BubblePaintContext& context, const BubblePill& pill) {
    BubblePillMotion look;
    // Motions are matched by emoji, and the last match wins. Own and hover are then filled in
    // separately, so a motion may drive one of them and leave the other to the layout or the
    // pointer.
    for (const auto& motion : context.pills)
        if (motion.emoji == pill.emoji)
            look = motion;
    if (!look.own)
        look.own = pill.mine ? 1.0 : 0.0;
    if (!look.hover)
        look.hover = context.hovered.element == BubbleElement::reaction && context.hovered.emoji == pill.emoji
                         ? 1.0
                         : 0.0;
    return look;
}

// The part of the bar its slot shows: the slot opens from the bubble outwards, and the gap beside the
// bubble opens with it.
QRectF revealedBar(const BubbleLayout& l, double reveal, double& shift) {
    const bool bubbleOnRight = l.actionBar.center().x() < l.bubble.center().x();
    // Never negative, so a bar that overlaps the bubble is not shifted the wrong way.
    const double gap = std::max(
        0.0, bubbleOnRight ? l.bubble.left() - l.actionBar.right() : l.actionBar.left() - l.bubble.right());
    // While closed, the bar sits right against the bubble and slides out as it opens. With the bar
    // from 0 to 90, the bubble starting at 98 and a reveal of 0.5, the shown part is 45 to 90 and
    // the shift is 4, so it appears at 49 to 94.
    shift = (1 - reveal) * gap * (bubbleOnRight ? 1 : -1);
    const double shown = l.actionBar.width() * reveal;
    return bubbleOnRight ? QRectF(l.actionBar.right() - shown, l.actionBar.top(), shown, l.actionBar.height())
                         : QRectF(l.actionBar.left(), l.actionBar.top(), shown, l.actionBar.height());
}

void drawActions(QPainter& painter, const BubbleLayout& l, const BubblePaintContext& context) {
    const bool open = !l.actionSlot.isEmpty();
    // Without a motion the bar is fully shown or absent, depending on its slot. With one, it can
    // still be painted after the slot has emptied, which lets it fade out; the hover highlight
    // below needs the slot open.
    const BubbleBarMotion motion = context.bar.value_or(BubbleBarMotion{open ? 1.0 : 0.0, open ? 1.0 : 0.0});
    if (motion.reveal <= 0 || motion.opacity <= 0 || l.actionBar.isEmpty())
        return;
    double shift = 0;
    const QRectF shown = revealedBar(l, std::min(1.0, motion.reveal), shift);
    painter.save();
    // The shift comes before the clip because the shown part is given in the bar's unshifted
    // coordinates, so both move together.
    painter.translate(shift, 0);
    painter.setClipRect(shown, Qt::IntersectClip);
    // Multiplying keeps any fade already set on the painter.
    painter.setOpacity(painter.opacity() * std::min(1.0, motion.opacity));
    const std::tuple<QRectF, const char*, BubbleElement> buttons[] = {
        {l.replyButton, ":/icons/filled_reply.svg", BubbleElement::replyButton},
        {l.reactButton, ":/icons/filled_add_reaction.svg", BubbleElement::reactButton},
        {l.moreButton, ":/icons/filled_more_vert.svg", BubbleElement::moreButton}};
    for (const auto& [box, icon, element] : buttons) {
        QColor fill = l.bubbleColor;
        fill.setAlpha(230);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(box);
        if (open && context.hovered.element == element) {
            // The round highlight of the button under the pointer.
            QColor highlight = l.textColor;
            highlight.setAlphaF(0.1f);
            painter.setBrush(highlight);
            painter.drawEllipse(box);
        }
        QColor iconColour = l.textColor;
        iconColour.setAlphaF(0.7f);
        drawIcon(painter, QString::fromLatin1(icon), box.adjusted(5, 5, -5, -5), iconColour,
                 context.devicePixelRatio);
    }
    painter.restore();
}

}  // namespace

void paintBubble(QPainter& painter, const BubbleLayout& l, const BubblePaintContext& context) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // From here on every rect is used in the layout's own units, so moving or scaling the row
    // needs no change to the parts. The matching restore also gives the caller back its render
    // hints.
    painter.translate(l.origin);
    painter.scale(l.scale, l.scale);

    // The tail first: the bubble is painted over it.
    painter.setPen(Qt::NoPen);
    painter.setBrush(l.tailColor);
    painter.drawPath(tailPath(l.tail, l.tailOnRight));
    const QPainterPath shape = bubblePath(l.bubble, l.tailOnRight);
    painter.setBrush(l.bubbleColor);
    painter.drawPath(shape);
    if (l.borderWidth > 0) {
        painter.setPen(QPen(l.borderColor, l.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so the inset of 1 keeps a border up to 2 wide inside
        // the bubble's edge.
        painter.drawPath(bubblePath(l.bubble.adjusted(1, 1, -1, -1), l.tailOnRight));
    }

    drawText(painter, l.sender);
    if (l.forwarded) {
        drawIcon(painter, QStringLiteral(":/icons/filled_shortcut.svg"), l.forwardIcon, l.metaColor,
                 context.devicePixelRatio);
        drawText(painter, l.forwarded);
    }
    if (!l.quote.isEmpty()) {
        painter.save();
        QPainterPath quote;
        quote.addRoundedRect(l.quote, 10, 10);
        painter.setClipPath(quote);
        painter.fillRect(l.quote, l.quoteFill);
        // The accent bar stands on the side where reading starts. The clip rounds its corners with
        // the quote's, and is lifted before the icon and texts are drawn.
        const QRectF bar = l.rightToLeft ? QRectF(l.quote.right() - 4, l.quote.top(), 4, l.quote.height())
                                         : QRectF(l.quote.left(), l.quote.top(), 4, l.quote.height());
        painter.fillRect(bar, l.quoteAccent);
        painter.restore();
        drawIcon(painter, l.quoteIconPath, l.quoteIcon, l.quoteAccent, context.devicePixelRatio);
        drawText(painter, l.quoteName);
        drawText(painter, l.quoteText);
    }
    for (const auto& tile : l.tiles) drawTile(painter, l, tile, context);
    // Counts code blocks only, not content items, and has to agree with the index the pointer
    // reports. For text, code, text, code, the second block is 1.
    std::size_t codeIndex = 0;
    for (const auto& item : l.content) {
        drawText(painter, item.text);
        if (item.code) {
            const bool hovered = context.hovered.element == BubbleElement::codeBlock &&
                                 context.hovered.index == int(codeIndex);
            drawCode(painter, *item.code, hovered);
            ++codeIndex;
        }
    }
    if (l.linkCard)
        drawCard(painter, l, *l.linkCard);
    drawText(painter, l.edited);
    drawText(painter, l.time);
    if (l.statusKind)
        paintMessageStatusIcon(painter, l.status, *l.statusKind);
    for (const auto& pill : l.pills) drawPill(painter, l, pill, pillLook(context, pill));
    // The buttons come last, so they lie over anything they overlap.
    drawActions(painter, l, context);
    painter.restore();
}

}  // namespace tandrell::chat::screens
