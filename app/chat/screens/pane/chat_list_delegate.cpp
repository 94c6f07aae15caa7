/*
 * Paints the rows of the chat list and gives their sizes. `paint` passes over loader rows and
 * hands the others to `paintRow`, which sets two lines beside the avatar. On each line the items
 * of fixed width are drawn first and their space is taken off the line, so the name and the
 * preview get what is left. Boxes are worked out in left-to-right coordinates, and `RowCanvas`
 * mirrors them at the moment of drawing.
 */
#include "chat/screens/pane/chat_list_delegate.h"

#include "chat/screens/formatting/formatted_text.h"
#include "chat/screens/formatting/message_markup.h"
#include "chat/screens/pane/chat_list_model.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QStyle>

namespace tandrell::chat::screens {
namespace {

constexpr int kPadding = 12;
constexpr int kAvatar = 44;
constexpr int kIcon = 16;
constexpr int kGap = 6;
constexpr int kBadgeHeight = 20;
const QString kTyping = QStringLiteral("Typing\u2026");

// Changes a copy, so the family and other settings of the view's font carry over. Sizes are in
// pixels because the boxes they have to fit are too.
QFont sized(QFont font, int pixels, int weight = QFont::Normal, bool italic = false) {
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(italic);
    return font;
}

// Paints in left-to-right coordinates of the row and mirrors each box for right-to-left rows.
struct RowCanvas {
    QPainter& painter;
    QRect row;
    Qt::LayoutDirection direction;

    // In a right-to-left row 300 px wide, a box 44 px wide at x 12 moves to x 244, which leaves
    // the same 12 px at the other edge.
    QRect place(QRect box) const { return QStyle::visualRect(direction, row, box); }
    int align(Qt::Alignment horizontal) const {
        return static_cast<int>(QStyle::visualAlignment(direction, horizontal) | Qt::AlignVCenter);
    }
    // Cut with an ellipsis when `elide`, else drawn whole (a box measured for the text).
    void text(QRect box, const QFont& font, const QColor& color, const QString& text,
              Qt::Alignment horizontal = Qt::AlignLeft, bool elide = true) const {
        painter.setFont(font);
        painter.setPen(color);
        const QString shown = elide ? QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()) : text;
        // The text is already cut to the box's width, and without clipping, glyphs that reach
        // slightly past the box stay whole.
        painter.drawText(place(box), align(horizontal) | Qt::TextDontClip, shown);
    }
    void pixmap(QRect box, const QString& path, const QColor& color, double rotation = 0) const {
        const QPixmap image =
            platform::ui::SvgIcon::pixmap(path, color, box.width(), painter.device()->devicePixelRatioF());
        const QRect at = place(box);
        painter.save();
        // The origin moves to the box's centre so that the icon turns about its own middle; the
        // target rectangle below therefore starts at minus half the size.
        painter.translate(QRectF(at).center());
        // A mirrored row turns the icon the other way, so that a tilted pin is mirrored too.
        painter.rotate(direction == Qt::RightToLeft ? -rotation : rotation);
        // The source rectangle is in the image's own pixels, so the whole image fills the box at
        // any device pixel ratio.
        painter.drawPixmap(QRectF(-box.width() / 2.0, -box.height() / 2.0, box.width(), box.height()), image,
                           QRectF(image.rect()));
        painter.restore();
    }
};

void paintAvatar(const RowCanvas& canvas, QRect box, const ChatListRow& row, const QImage& picture,
                 const shell::AppColorsExtension& colors, const QFont& base) {
    const QRect at = canvas.place(box);
    QPainter& painter = canvas.painter;
    painter.save();
    QPainterPath circle;
    circle.addEllipse(QRectF(at));
    // Filled even when there is a picture, so transparent parts of it show the accent colour.
    painter.fillPath(circle, colors.accent);
    if (!picture.isNull()) {
        // The clip makes the square picture round; the restore below lifts it again for the rest
        // of the row.
        painter.setClipPath(circle);
        painter.drawImage(QRectF(at), picture);
    } else {
        painter.setFont(sized(base, 18, QFont::Bold));
        painter.setPen(colors.onAccent);
        painter.drawText(at, Qt::AlignCenter, row.initial);
    }
    painter.restore();
}

// Width of the count badge.
int paintBadge(const RowCanvas& canvas, QRect line, std::int64_t count,
               const shell::AppColorsExtension& colors, const QFont& base) {
    const QFont font = sized(base, 11, QFont::Bold);
    const QString text = countBadgeText(count);
    // Never narrower than it is high, so a short count sits in a circle: a 7 px text would give 19
    // and gets 20, a 15 px text gives 27.
    const int width = std::max(kBadgeHeight, QFontMetrics(font).horizontalAdvance(text) + 12);
    // `QRect::right()` is the last pixel inside, hence the + 1 before taking off the width.
    // `center()` rounds down for an even height, hence the other: in a 20 px line from y 38 the
    // centre is 47, and 47 - 10 + 1 puts the badge at 38.
    const QRect box(line.right() + 1 - width, line.center().y() - kBadgeHeight / 2 + 1, width, kBadgeHeight);
    const QRect at = canvas.place(box);
    canvas.painter.save();
    canvas.painter.setPen(Qt::NoPen);
    canvas.painter.setBrush(colors.accent);
    canvas.painter.drawRoundedRect(QRectF(at), kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    canvas.painter.setFont(font);
    canvas.painter.setPen(colors.onAccent);
    canvas.painter.drawText(at, Qt::AlignCenter, text);
    canvas.painter.restore();
    // The caller shortens the line by this width.
    return width;
}

// One line of `text` with its formats; its natural width.
double lineWidth(QTextLayout& layout, const QString& text, const QList<QTextLayout::FormatRange>& formats,
                 const QTextOption& option, int width) {
    // The layout keeps this text after the call, so whatever was measured last is what `draw`
    // would paint.
    layout.clearLayout();
    layout.setText(text);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(width);  // no wrapping: the natural width is the whole text's
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// The formatted preview on one line, cut with an ellipsis where it does not fit.
void paintPreview(const RowCanvas& canvas, QRect box, const ChatListRow& row, const QColor& color,
                  const QFont& base) {
    const QFont font = sized(base, 14, row.unread() ? QFont::DemiBold : QFont::Normal);
    const FormattedText formatted = formatSpans(previewText(row.preview), previewSpanStyles(font, color));
    QTextOption option(QStyle::visualAlignment(canvas.direction, Qt::AlignLeft));
    option.setTextDirection(
        Qt::LayoutDirectionAuto);  // the text's own direction; only the alignment follows the row
    option.setWrapMode(QTextOption::NoWrap);
    QTextLayout layout(QString(), font);
    QString shown = formatted.text;
    // Text that fits is drawn as it is; only a longer one goes through the search below.
    if (lineWidth(layout, shown, formatted.formats, option, box.width()) > box.width()) {
        // The longest start that fits with the ellipsis.
        qsizetype low = 0, high = formatted.text.size();
        // A binary search in which `low` is the longest start known to fit and `high` the longest
        // that still may. `mid` is rounded up so that `low = mid` makes progress: with 4 and 5,
        // rounding down would try 4 for ever. If nothing fits, `low` stays 0 and the ellipsis
        // alone is left.
        while (low < high) {
            const qsizetype mid = (low + high + 1) / 2;
            // Cutting at the end leaves the positions of the remaining characters unchanged, so
            // the format ranges of the full text still apply.
            const QString candidate = formatted.text.left(mid) + QChar(0x2026);
            if (lineWidth(layout, candidate, formatted.formats, option, box.width()) <= box.width())
                low = mid;
            else
                high = mid - 1;
        }
        shown = formatted.text.left(low) + QChar(0x2026);
    }
    // The search may have measured a different candidate last, so the layout is set up again with
    // the text that is to be drawn.
    lineWidth(layout, shown, formatted.formats, option, box.width());
    if (layout.lineCount() == 0)
        return;
    const QTextLine line = layout.lineAt(0);
    const QRect at = canvas.place(box);
    canvas.painter.save();
    // Keeps the ellipsis inside the box even where the box is narrower than the ellipsis itself.
    canvas.painter.setClipRect(at);
    canvas.painter.setPen(color);
    layout.draw(&canvas.painter, QPointF(at.left(), at.center().y() - line.height() / 2.0 + 1));
    canvas.painter.restore();
}

}  // namespace

ChatListDelegate::ChatListDelegate(const ChatListModel& model, AvatarSource avatar, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), avatar_(std::move(avatar)) {}

QSize ChatListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The index is checked before the model is asked, since `row` is given a plain row number.
    const bool loader = index.isValid() && model_.row(index.row()).loader;
    return {option.rect.width(), loader ? 56 : kChatListRowHeight};
}

void ChatListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= model_.rowCount())
        return;
    const ChatListRow& row = model_.row(index.row());
    if (row.loader)
        return;  // the spinner is the row's index widget
    // The view uses one painter for all its items, so the hint and whatever `paintRow` changes
    // must not reach the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintRow(*painter, option, row);
    painter->restore();
}

void ChatListDelegate::paintRow(QPainter& painter, const QStyleOptionViewItem& option,
                                const ChatListRow& row) const {
    const auto& colors =
        shell::AppColorsContext::appColorsOrLight(qobject_cast<const QWidget*>(option.widget));
    const QRect rect = option.rect;
    const RowCanvas canvas{painter, rect, option.direction};
    // Painted first so that the tint lies beneath everything else in the row.
    if (row.selected) {
        QColor tint = colors.accent;
        tint.setAlphaF(0.12F);
        painter.fillRect(rect, tint);
    }
    // The + 1 makes up for `center()` rounding down: in a 72 px row from y 0 the avatar starts at
    // 35 - 22 + 1 = 14 and leaves 14 px below it as well.
    const QRect avatarBox(rect.left() + kPadding, rect.center().y() - kAvatar / 2 + 1, kAvatar, kAvatar);
    // The source is asked only for a row that has a picture address; a null image makes
    // `paintAvatar` draw the initial.
    paintAvatar(canvas, avatarBox, row, row.avatarUrl.isEmpty() ? QImage() : avatar_(row.avatarUrl, kAvatar),
                colors, option.font);

    // 12 px of padding, 44 px of avatar and 12 px more: the text starts 68 px from the row's edge.
    const int left = avatarBox.right() + 1 + kPadding;
    const int right = rect.right() - kPadding;
    // First line: pin, name, mute, age.
    QRect first(left, rect.top() + 14, right - left + 1, 22);
    if (!row.time.isEmpty()) {
        const QFont font = sized(option.font, 12, row.unread() ? QFont::DemiBold : QFont::Normal);
        // The box is measured with the same font the text is drawn in, so the age is drawn without
        // cutting it.
        const int width = QFontMetrics(font).horizontalAdvance(row.time);
        canvas.text(QRect(first.right() + 1 - width, first.top(), width, first.height()), font,
                    row.unread() ? colors.accent : colors.textSecondary, row.time, Qt::AlignRight, false);
        // With the line ending at 287 and an age 30 px wide, the age takes 258 to 287 and the line
        // now ends at 251, which leaves a gap of 6.
        first.setRight(first.right() - width - kGap);
    }
    if (row.muted) {
        canvas.pixmap(QRect(first.right() + 1 - kIcon, first.center().y() - kIcon / 2 + 1, kIcon, kIcon),
                      QStringLiteral(":/icons/filled_notifications_off.svg"), colors.mutedIcon());
        first.setRight(first.right() - kIcon - kGap);
    }
    if (row.pinned) {
        canvas.pixmap(QRect(first.left(), first.center().y() - kIcon / 2 + 1, kIcon, kIcon),
                      QStringLiteral(":/icons/filled_push_pin.svg"), colors.textSecondary, 45);
        // `setLeft` moves the left edge alone, so the line gets narrower and its right end stays
        // clear of the items placed there.
        first.setLeft(first.left() + kIcon + kGap);
    }
    // Drawn last, when the line has shrunk to the space the other items left; a longer name is cut
    // there.
    canvas.text(first, sized(option.font, 15, row.unread() ? QFont::Bold : QFont::Normal), colors.textPrimary,
                row.name);

    // Second line: delivery mark, preview or typing, badge.
    QRect second(left, rect.top() + 38, right - left + 1, 20);
    if (row.unread()) {
        // The badge goes before the preview because its width depends on the count.
        const int width = paintBadge(canvas, second, row.unreadCount, colors, option.font);
        second.setRight(second.right() - width - kGap);
    }
    if (row.status) {
        const int size = messageStatusIconSize(*row.status, MessageStatusForm::chatList);
        const QRect box(second.left(), second.center().y() - size / 2 + 1, size, size);
        // This painter works outside the canvas, so its box has to be mirrored here.
        paintMessageStatusIcon(painter, QRectF(canvas.place(box)), *row.status);
        second.setLeft(second.left() + size + 4);
    }
    // Typing takes the preview's place; the badge and the delivery mark stay.
    if (row.typing) {
        canvas.text(second, sized(option.font, 13, QFont::Normal, true), colors.accent, kTyping);
    } else {
        paintPreview(canvas, second, row, row.unread() ? colors.textPrimary : colors.textSecondary,
                     option.font);
    }
}

}  // namespace tandrell::chat::screens
