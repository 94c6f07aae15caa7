/*
 * Builds a fixed-size sheet about one message: a header with a back button, then a scrolling body
 * with the message as a bubble, its reactions and the people who read or received it. The
 * constructor resolves the receipts first and then creates the widgets, because the bubble's
 * status icon and the people lists draw on the same result. The section builders append to the
 * column they are handed, and reactors and receipt entries go through the same row builder. Labels
 * and icons are created without a parent and get one from the layout they join.
 */
#include "chat/screens/actions/message_info_sheet.h"

#include "chat/screens/bubble/bubble_metrics.h"
#include "chat/screens/header/header_style.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/avatar_circle.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace tandrell::chat::screens {
namespace {

// The digits are alpha, red, green, blue. kReadBlue and kAgentBlue are equal in value but not in
// role: the first marks read receipts, the second fills an agent's avatar circle.
const QColor kReadBlue = QColor::fromRgba(0xFF2196F3);
const QColor kDeliveredGreen = QColor::fromRgba(0xFF4CAF50);
const QColor kClientTeal = QColor::fromRgba(0xFF009688);
const QColor kAgentBlue = QColor::fromRgba(0xFF2196F3);
constexpr int kIconSize = 18;

// Starts at the window's reading side: a Latin name would otherwise keep to the left in a right-to-left
// window, away from its avatar or mark.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // QLabel detects rich text by default, so a name or emoji key containing HTML tags would
    // otherwise be rendered instead of shown as typed.
    label->setTextFormat(Qt::PlainText);
    keepAtReadingStart(label);
    return label;
}

// Wraps only where its text is wider than its maximum width; a plain wrapping QLabel guesses a narrow
// width for a short text and breaks it into a column.
class PreviewText : public QLabel {
public:
    using QLabel::QLabel;

    // Measures each line between line breaks by itself, since the widest one decides the width.
    // With a maximum width of 300, a widest line of 120 gives 121, while one of 500 gives 300 and
    // the height of the wrapped text.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        int natural = 0;
        for (const QString& line : text().split(QLatin1Char('\n'))) {
            natural = std::max(natural, metrics.horizontalAdvance(line));
        }
        // The caller must set a maximum width, as that is the wrapping limit. The extra pixel
        // leaves a little room so that a line that just fits is not broken.
        const int width = std::min(natural + 1, maximumWidth());
        return QSize(width, heightForWidth(width));
    }
};

QLabel* iconLabel(const QString& path, QColor color, int size = kIconSize) {
    auto* label = new QLabel;
    label->setPixmap(platform::ui::SvgIcon::pixmap(path, color, size));
    label->setFixedSize(size, size);
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("infoDivider"));
    return line;
}

}  // namespace

// The arguments are moved into message_ and conversation_, so the receipts must be resolved from
// the members. This relies on receipts_ being declared after them in the class, because members
// are initialised in declaration order.
MessageInfoSheet::MessageInfoSheet(core::models::GetChatMessagesItem message,
                                   core::models::GetChatItem conversation, std::int64_t currentClientId,
                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      conversation_(std::move(conversation)),
      clientId_(currentClientId),
      close_(std::move(close)),
      receipts_(resolveReceipts(message_, conversation_, clientId_)) {
    setFixedSize(kSize);
    build();
}

// Integer division turns microseconds into the milliseconds Qt expects, and the resulting
// QDateTime is in local time. The locale is fixed to US English, so the AM/PM mark does not follow
// the system language: 13:05 gives "1:05 PM".
QString MessageInfoSheet::formatTime(const core::DateTime& time) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(time.microsecondsSinceEpoch() / 1000);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local.time(), QStringLiteral("h:mm AP"));
}

// Must run only once per sheet, since a widget accepts a single top-level layout. The handle,
// header and first divider stay outside the scroll area and so remain in place while the body
// scrolls.
void MessageInfoSheet::build() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    auto* handle = new QFrame;
    handle->setObjectName(QStringLiteral("dragHandle"));
    handle->setFixedSize(36, 4);
    outer->addWidget(handle, 0, Qt::AlignHCenter);
    outer->addWidget(buildHeader());
    outer->addWidget(divider());

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(4);
    column->addWidget(buildPreview());
    if (!message_.reactionsMap.empty()) {
        addReactions(column);
    }
    // The read section appears even with no readers and then shows its hint text. The delivered
    // section below is added only when it has entries, so it passes an empty hint.
    addReceiptSection(column, kReadBlue, shell::I18nContextX::t(this, QStringLiteral("readBy")),
                      receipts_.read, shell::I18nContextX::t(this, QStringLiteral("messageInfoNoReads")));
    if (!receipts_.delivered.empty()) {
        addReceiptSection(column, kDeliveredGreen,
                          shell::I18nContextX::t(this, QStringLiteral("deliveredTo")), receipts_.delivered,
                          QString());
    }
    // The resizable scroll area stretches the body to the viewport; this takes up the spare height
    // and keeps short lists at the top.
    column->addStretch(1);
    // The body's layout has to exist before setWidget, or its contents would not show in the
    // scroll area.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
}

QWidget* MessageInfoSheet::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 16, 4);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("infoBack"));
    back->setAutoRaise(true);
    back->setIconSize(QSize(22, 22));
    setBackArrow(back, palette().color(QPalette::Text));
    connect(back, &QToolButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a sheet given no close callback simply ignores
        // the click.
        if (close_)
            close_();
    });
    row->addWidget(back);
    auto* title = plainLabel(QStringLiteral("Message Info"));
    QFont font = title->font();
    font.setPixelSize(18);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title, 1);
    return header;
}

QWidget* MessageInfoSheet::buildPreview() {
    const bool dark =
        shell::AppColorsContext::themeOrLight(this).colorScheme.brightness == shell::Brightness::dark;
    const QColor fill = QColor::fromRgba(dark ? 0xFF005C4B : 0xFFD9FDD3);
    const QColor text = QColor::fromRgba(dark ? 0xFFE9EDEF : 0xFF111B21);
    // This fainter shade colours only the attachment icon and the single tick; the labels take the
    // full text colour from the style sheet.
    QColor meta = text;
    meta.setAlphaF(0.58f);

    auto* band = new QWidget;
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 8, 16, 8);
    // The stretch comes before the bubble and pushes it to the end of the row, where an own
    // message belongs.
    bandRow->addStretch(1);
    auto* bubble = new QFrame;
    bubble->setObjectName(QStringLiteral("infoPreview"));
    // The background is tied to the object name because an unscoped rule would cascade to the
    // labels inside and paint each of them too.
    bubble->setStyleSheet(QStringLiteral("#infoPreview { background: %1; border-radius: 10px; "
                                         "border-top-right-radius: 0px; } QLabel { color: %2; }")
                              .arg(shell::cssColor(fill), shell::cssColor(text)));
    // A sheet without a parent is its own window, and then its fixed width of 420 is used. The 32
    // are the band's two side margins of 16, so the bubble is at most 388 wide, and its text at
    // most 368 after 10 of padding on each side.
    const QWidget* window = this->window() != this ? this->window() : nullptr;
    const double windowWidth = window ? window->width() : kSize.width();
    const int bubbleWidth =
        static_cast<int>(std::min<double>(kBubbleWindowShare * windowWidth, kSize.width() - 32));
    bubble->setMaximumWidth(bubbleWidth);
    constexpr int kPadding = 10;
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(kPadding, 6, kPadding, 6);
    column->setSpacing(4);
    if (!message_.content.empty()) {
        auto* content = new PreviewText(QString::fromStdString(message_.content));
        content->setTextFormat(Qt::PlainText);
        content->setWordWrap(true);
        content->setMaximumWidth(bubbleWidth - 2 * kPadding);
        column->addWidget(content);
    }
    // No media list and an empty one both count as zero, so neither adds an attachment line.
    const std::size_t attachments = message_.media ? message_.media->size() : 0;
    if (attachments > 0) {
        auto* line = new QHBoxLayout;
        line->addWidget(iconLabel(QStringLiteral(":/icons/filled_attach_file.svg"), meta, 16));
        line->addWidget(plainLabel(attachmentCountText(attachments)), 1);
        column->addLayout(line);
    }
    auto* metaRow = new QHBoxLayout;
    metaRow->addStretch(1);
    if (message_.isEdited) {
        auto* edited = plainLabel(QStringLiteral("edited"));
        QFont italic = edited->font();
        italic.setItalic(true);
        edited->setFont(italic);
        metaRow->addWidget(edited);
    }
    metaRow->addWidget(plainLabel(formatTime(message_.createdAt)));
    // One reader is enough for the blue double tick: with 1 read and 4 delivered receipts it is
    // blue. Green needs at least one delivery and no reads, and the single tick means that neither
    // list has an entry.
    if (!receipts_.read.empty()) {
        metaRow->addWidget(iconLabel(QStringLiteral(":/icons/filled_done_all.svg"), kReadBlue, 16));
    } else if (!receipts_.delivered.empty()) {
        metaRow->addWidget(iconLabel(QStringLiteral(":/icons/filled_done_all.svg"), kDeliveredGreen, 16));
    } else {
        metaRow->addWidget(iconLabel(QStringLiteral(":/icons/filled_done.svg"), meta, 16));
    }
    column->addLayout(metaRow);
    bandRow->addWidget(bubble);
    return band;
}

// The initials, white on the circle colour, are set as the fallback next to the image address,
// which is empty for reactors and for participants without a picture.
QWidget* MessageInfoSheet::personRow(const QString& name, const QString& subtitle, const QString& avatarUrl,
                                     QColor circle) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("personRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 4, 16, 4);
    auto* avatar = new shell::AvatarCircle(18);
    avatar->setBackground(circle);
    avatar->setFallback(initialsOf(name), 13, Qt::white);
    avatar->setImageUrl(avatarUrl);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(plainLabel(name));
    auto* sub = plainLabel(subtitle);
    sub->setObjectName(QStringLiteral("personKind"));
    QFont small = sub->font();
    small.setPixelSize(12);
    sub->setFont(small);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    return row;
}

// Lists the reactions in the map's order, each emoji with its count and then its reactors. The
// caller skips this for an empty map, so the heading does not appear with a total of zero.
void MessageInfoSheet::addReactions(QVBoxLayout* column) {
    const QColor text = palette().color(QPalette::Text);
    auto* title = new QHBoxLayout;
    title->setContentsMargins(16, 8, 16, 4);
    title->addWidget(iconLabel(QStringLiteral(":/icons/outlined_emoji_emotions.svg"), text));
    auto* label = plainLabel(QStringLiteral("Reactions (%1)").arg(reactionTotal(message_)));
    label->setObjectName(QStringLiteral("reactionsTitle"));
    title->addWidget(label, 1);
    column->addLayout(title);
    for (const auto& [emoji, data] : message_.reactionsMap) {
        // The number is the stored count, not the length of the reactor list, and the total in the
        // heading adds up the same counts.
        auto* head =
            plainLabel(QString::fromStdString(emoji) + QStringLiteral("  ") + QString::number(data.count));
        head->setObjectName(QStringLiteral("reactionBlock"));
        head->setContentsMargins(16, 4, 16, 0);
        column->addWidget(head);
        for (const auto& reactor : data.reactors) {
            const QString name =
                reactor.name ? QString::fromStdString(*reactor.name) : QStringLiteral("Unknown");
            // An agent id alone marks a reactor as an agent; a reactor without one is shown as a
            // client, even if the name is missing too.
            const bool agent = reactor.agentId.has_value();
            column->addWidget(personRow(name, agent ? QStringLiteral("Agent") : QStringLiteral("Client"), {},
                                        agent ? kAgentBlue : kClientTeal));
        }
    }
    column->addWidget(divider());
}

// Adds a heading with the number of entries, the rows and a closing divider. The mark colours both
// the tick and the heading, so two entries give the title followed by " (2)" in that colour.
void MessageInfoSheet::addReceiptSection(QVBoxLayout* column, QColor mark, const QString& title,
                                         const std::vector<ParticipantStatus>& entries,
                                         const QString& emptyText) {
    auto* head = new QHBoxLayout;
    head->setContentsMargins(16, 8, 16, 4);
    head->addWidget(iconLabel(QStringLiteral(":/icons/filled_done_all.svg"), mark));
    auto* label =
        plainLabel(title + QStringLiteral(" (") + QString::number(entries.size()) + QLatin1Char(')'));
    label->setObjectName(QStringLiteral("receiptTitle"));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(mark)));
    head->addWidget(label, 1);
    column->addLayout(head);
    // The hint needs both an empty list and a non-empty text; otherwise the heading is followed
    // directly by the rows or the divider.
    if (entries.empty() && !emptyText.isEmpty()) {
        auto* empty = plainLabel(emptyText);
        empty->setObjectName(QStringLiteral("receiptEmpty"));
        QColor hint = palette().color(QPalette::Text);
        hint.setAlphaF(0.5f);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(hint)));
        empty->setContentsMargins(16, 4, 16, 4);
        column->addWidget(empty);
    }
    for (const ParticipantStatus& entry : entries) {
        // Any kind other than "client" is labelled and coloured as an agent.
        const bool client = entry.kind == QLatin1String("client");
        column->addWidget(personRow(entry.name, client ? QStringLiteral("Client") : QStringLiteral("Agent"),
                                    entry.avatarUrl, client ? kClientTeal : kAgentBlue));
    }
    column->addWidget(divider());
}

}  // namespace tandrell::chat::screens
