/*
 * Lets the user pick conversations and forward one message to them. The picker keeps its state in
 * the search query and the list of selected ids; a click on a tile or chip changes the ids, and
 * the tiles, chips and send button are then built or set anew from that state. Sending is a
 * coroutine that calls the given forward callback, stays open with the selection kept on failure,
 * and on success closes the picker before reporting the count. The free functions work out the
 * offered conversations, the search matches and the labels without needing a widget.
 */
#include "chat/screens/actions/forward_picker.h"

#include "chat/engine/chat_cubit.h"
#include "chat/engine/chat_errors.h"
#include "chat/screens/header/header_style.h"
#include "platform/async/spawn.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"
#include "shell/theme/color_utils.h"
#include "shell/widgets/avatar_circle.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

// Height of the chip strip in pixels while something is selected; with no selection the strip is
// animated to 0.
constexpr int kChipsHeight = 44;

// Tiles, chips and the search all take the name from here, so a search matches exactly the text
// that is shown.
QString nameOfConversation(const GetChatItem& conversation) {
    return QString::fromStdString(ChatCubit::getChatName(conversation));
}

// Starts at the window's reading side: a Latin name would otherwise keep to the left in a right-to-left
// window, away from its avatar.
QLabel* plainLabel(const QString& text) {
    auto* label = new QLabel(text);
    // Conversation names come through here; without this a QLabel would guess the format and could
    // render a name with tags as rich text.
    label->setTextFormat(Qt::PlainText);
    keepAtReadingStart(label);
    return label;
}

QFrame* thinLine() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

// The selection circle at a tile's end: empty, or filled with a check mark.
class SelectionCircle : public QWidget {
public:
    // Starts at the end value for its state, 0 or 1, so a tile built for a selected conversation
    // shows the filled circle at once instead of animating into it.
    SelectionCircle(bool selected, QColor color, QWidget* parent)
        : QWidget(parent),
          color_(color),
          progress_(selected ? 1.0 : 0.0),
          animation_(new QVariantAnimation(this)) {
        setFixedSize(24, 24);
        animation_->setDuration(static_cast<int>(ForwardPicker::kCircleAnimation.count()));
        QObject::connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toDouble();
            update();
        });
    }
    void setSelected(bool selected) {
        animation_->stop();
        animation_->setStartValue(progress_);
        animation_->setEndValue(selected ? 1.0 : 0.0);
        animation_->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen: the 24 pixel widget gives a 20 pixel box, and the 2
        // pixel line reaches 1 pixel beyond it, so the ring is not clipped at the edge.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        QColor ring = palette().color(QPalette::Text);
        ring.setAlphaF(0.4f);
        // The fill fades in with the progress, while the ring's colour and the check mark switch
        // together past the halfway point.
        painter.setPen(QPen(progress_ > 0.5 ? color_ : ring, 2));
        QColor fill = color_;
        fill.setAlphaF(static_cast<float>(progress_));
        painter.setBrush(fill);
        painter.drawEllipse(box);
        if (progress_ > 0.5) {
            // The inset of 4 on each side leaves 16 by 16 pixels, the size the icon is drawn at.
            // Passing the device pixel ratio keeps it sharp on dense screens.
            painter.drawPixmap(rect().adjusted(4, 4, -4, -4),
                               platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_check.svg"),
                                                             Qt::white, 16, devicePixelRatioF()));
        }
    }

private:
    QColor color_;
    double progress_;
    QVariantAnimation* animation_;
};

// One conversation: avatar, name ("Group" below for groups) and the selection circle; a click toggles it.
class ForwardTile : public QWidget {
public:
    // The tile copies what it needs from the conversation and keeps no reference to it; later
    // clicks go out only through `toggled`.
    ForwardTile(const GetChatItem& conversation, bool selected, QColor primary, std::function<void()> toggled)
        : toggled_(std::move(toggled)) {
        setObjectName(QStringLiteral("forwardTile"));
        setCursor(Qt::PointingHandCursor);
        const QString name = nameOfConversation(conversation);
        const QColor nameColor = shell::ColorUtils::colorFromUsername(name);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 6, 16, 6);
        auto* avatar = new shell::AvatarCircle(20);
        // The initial and its backdrop share the name's colour, the backdrop at 15 percent, so a
        // conversation looks the same each time its tile is built.
        QColor faint = nameColor;
        faint.setAlphaF(0.15f);
        avatar->setBackground(faint);
        avatar->setFallback(shell::AvatarCircle::initialOf(name), 16, nameColor, true);
        const auto picture = conversation.profilePictureUrl();
        // An empty address stands for a conversation without a picture; the initial set above is
        // the fallback.
        avatar->setImageUrl(picture ? QString::fromStdString(*picture) : QString());
        row->addWidget(avatar);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = plainLabel(name);
        title->setObjectName(QStringLiteral("tileName"));
        QFont font = title->font();
        font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
        title->setFont(font);
        texts->addWidget(title);
        if (conversation.isGroup) {
            auto* group = plainLabel(QStringLiteral("Group"));
            group->setObjectName(QStringLiteral("tileGroup"));
            QColor faintText = palette().color(QPalette::Text);
            faintText.setAlphaF(0.55f);
            group->setStyleSheet(QStringLiteral("color: %1;").arg(shell::cssColor(faintText)));
            texts->addWidget(group);
        }
        row->addLayout(texts, 1);
        circle_ = new SelectionCircle(selected, primary, this);
        row->addWidget(circle_);
    }
    void setSelected(bool selected) { circle_->setSelected(selected); }

protected:
    // A plain QWidget ignores a press, which then goes on to the parent together with the release.
    // Accepting it here is what brings the release to this tile.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Letting go outside the tile cancels the click, as with an ordinary button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            toggled_();
        }
    }

private:
    std::function<void()> toggled_;
    SelectionCircle* circle_;
};

}  // namespace

// Copies the conversations in the order the state holds them and leaves out the one now open. With
// 3, 7 and 9 known and 7 open the result is 3 and 9; with none open it is all three.
std::vector<GetChatItem> forwardTargets(const ChatState& state) {
    std::vector<GetChatItem> out;
    for (const auto& [id, conversation] : state.conversations) {
        if (state.selectedConversation && state.selectedConversation->id == id) {
            continue;
        }
        out.push_back(conversation);
    }
    return out;
}

std::vector<GetChatItem> filterConversations(const std::vector<GetChatItem>& conversations,
                                             const QString& query) {
    // Trimming makes a query of spaces count as empty, which returns the full list. Otherwise case
    // is ignored and a match may lie anywhere in the name: " ANN " becomes "ann" and finds
    // "Joanna". The order of the input is kept.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty()) {
        return conversations;
    }
    std::vector<GetChatItem> out;
    for (const GetChatItem& conversation : conversations) {
        if (nameOfConversation(conversation).toLower().contains(needle)) {
            out.push_back(conversation);
        }
    }
    return out;
}

// The count follows a middle dot with two spaces on either side, so "Forward" and 3 give "Forward
// ·  3".
QString forwardButtonLabel(const QString& forward, std::size_t count) {
    return forward + QStringLiteral("  \u00B7  ") + QString::number(count);
}

// A single target gets the bare text; other counts are added in brackets, so "Forwarded" and 3
// give "Forwarded (3)".
QString forwardedNotice(const QString& forwarded, std::size_t count) {
    return count == 1 ? forwarded
                      : forwarded + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

ForwardPicker::ForwardPicker(std::vector<GetChatItem> conversations, GetChatMessagesItem message,
                             Forward forward, std::function<void()> close,
                             std::function<void(std::size_t)> forwarded, QWidget* parent)
    : QWidget(parent),
      conversations_(std::move(conversations)),
      message_(std::move(message)),
      forward_(std::move(forward)),
      close_(std::move(close)),
      forwarded_(std::move(forwarded)) {
    // The members are filled by now, which build needs: it creates the first tiles from
    // conversations_.
    setFixedSize(kSize);
    build();
}

ForwardPicker::~ForwardPicker() {
    // A send may still be waiting for its callback. Ending the lifetime tells it, when it resumes,
    // that the picker's members can no longer be used.
    lifetime_.end();
}

QWidget* ForwardPicker::buildHeader() {
    // Theme and translations are looked up from the picker, as the header has no parent until
    // build adds it to the column.
    const QColor primary = shell::AppColorsContext::themeOrLight(this).colorScheme.primary;
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 8, 10);
    auto* icon = new QLabel;
    icon->setPixmap(platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_forward.svg"), primary, 22));
    row->addWidget(icon);
    auto* title = plainLabel(shell::I18nContextX::t(this, QStringLiteral("forwardTo")));
    QFont bold = title->font();
    bold.setPixelSize(17);
    bold.setBold(true);
    title->setFont(bold);
    row->addWidget(title, 1);
    auto* closeButton = new QToolButton;
    closeButton->setObjectName(QStringLiteral("forwardClose"));
    closeButton->setAutoRaise(true);
    closeButton->setToolTip(shell::I18nContextX::t(this, QStringLiteral("close")));
    closeButton->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"),
                                                     palette().color(QPalette::Text), 20));
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (close_)
            close_();
    });
    row->addWidget(closeButton);
    return header;
}

// Creates the fixed parts from top to bottom. The tiles and chips come last, because rebuildList
// and rebuildChips use the layouts, the strip's animation and the send button made here.
void ForwardPicker::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(thinLine());

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 10, 16, 6);
    search_ = new QLineEdit;
    search_->setPlaceholderText(shell::I18nContextX::t(this, QStringLiteral("searchConversations")));
    keepAtReadingStart(search_);
    search_->addAction(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_search.svg"),
                                                   palette().color(QPalette::Text), 18),
                       QLineEdit::LeadingPosition);
    searchRow->addWidget(search_);
    clear_ = new QToolButton;
    clear_->setObjectName(QStringLiteral("searchClear"));
    clear_->setAutoRaise(true);
    clear_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"),
                                                palette().color(QPalette::Text), 16));
    clear_->hide();
    searchRow->addWidget(clear_);
    column->addLayout(searchRow);
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Stored trimmed, so typing only spaces neither shows the clear button nor hides a
        // conversation.
        query_ = text.trimmed();
        clear_->setVisible(!query_.isEmpty());
        rebuildList();
    });
    // Clearing the field emits textChanged, so the handler above also resets the query, hides this
    // button and brings back the full list.
    connect(clear_, &QToolButton::clicked, search_, &QLineEdit::clear);

    chips_ = new QScrollArea;
    // chips_ is declared with a more general widget type, so the scroll settings need the cast.
    auto* chipsScroll = static_cast<QScrollArea*>(chips_);
    chipsScroll->setFrameShape(QFrame::NoFrame);
    chipsScroll->setWidgetResizable(true);
    // The chips stay in one row: when they are too wide, the strip scrolls sideways and never
    // grows a second line.
    chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chipHost = new QWidget;
    chipRow_ = new QHBoxLayout(chipHost);
    chipRow_->setContentsMargins(16, 4, 16, 4);
    chipRow_->setSpacing(6);
    chipsScroll->setWidget(chipHost);
    // Nothing is selected at first, so the strip starts closed. Its maximum height is what the
    // animation moves, and the column's layout gives or takes the space.
    chips_->setMaximumHeight(0);
    chipsAnimation_ = new QPropertyAnimation(chips_, "maximumHeight", this);
    chipsAnimation_->setDuration(static_cast<int>(kChipsAnimation.count()));
    column->addWidget(chips_);
    column->addWidget(thinLine());

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    listHost_ = new QWidget;
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 4, 0, 4);
    list_->setSpacing(0);
    scroll->setWidget(listHost_);
    // Of the column's parts only the list stretches, so it gives up height when the chips, the
    // failure text or the send area appear.
    column->addWidget(scroll, 1);

    failure_ = plainLabel(QString());
    failure_->setObjectName(QStringLiteral("forwardFailure"));
    failure_->setWordWrap(true);
    failure_->setContentsMargins(16, 4, 16, 4);
    failure_->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(shell::cssColor(shell::AppColorsContext::themeOrLight(this).colorScheme.error)));
    failure_->hide();
    column->addWidget(failure_);

    sendArea_ = new QWidget;
    auto* sendColumn = new QVBoxLayout(sendArea_);
    sendColumn->setContentsMargins(0, 0, 0, 0);
    sendColumn->addWidget(thinLine());
    send_ = new QPushButton;
    send_->setObjectName(QStringLiteral("forwardSend"));
    const QColor primary = shell::AppColorsContext::themeOrLight(this).colorScheme.primary;
    send_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px; "
                       "padding: 10px; font-weight: 600; } QPushButton:disabled { background: %2; }")
            .arg(shell::cssColor(primary), shell::cssColor(primary.lighter(140))));
    send_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_forward.svg"), Qt::white, 18));
    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(16, 10, 16, 12);
    sendRow->addWidget(send_);
    sendColumn->addLayout(sendRow);
    column->addWidget(sendArea_);
    // The click only starts the coroutine; spawn runs it on, so the window stays responsive while
    // the message is forwarded.
    connect(send_, &QPushButton::clicked, this,
            [this] { platform::async::spawn(send(), "forward picker send"); });
    rebuildList();
    rebuildChips();
}

void ForwardPicker::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Done at each show, so the user can type a search straight away.
    search_->setFocus(Qt::OtherFocusReason);
}

QString ForwardPicker::nameOf(std::int64_t conversationId) const {
    // Searches all conversations and not just the listed ones, so a chip keeps its name when the
    // query hides its tile. An unknown id gives an empty name.
    for (const GetChatItem& conversation : conversations_) {
        if (conversation.id == conversationId) {
            return nameOfConversation(conversation);
        }
    }
    return {};
}

// Adds the id, or removes it if it is there, so no id occurs twice. New ids go to the end: picking
// 5, then 9, then 5 again leaves only 9. The chips and the targets of a send follow this order of
// picking.
void ForwardPicker::toggle(std::int64_t conversationId) {
    const auto found = std::find(selection_.begin(), selection_.end(), conversationId);
    if (found != selection_.end()) {
        selection_.erase(found);
    } else {
        selection_.push_back(conversationId);
    }
    rebuildList();
    rebuildChips();
}

void ForwardPicker::rebuildList() {
    // takeAt hands over the layout item but does not delete its widget, so both are deleted. A
    // stretch has no widget, and deleting the null pointer does nothing.
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The label it pointed to, if there was one, has just been deleted with its box; emptyText
    // relies on null meaning that there is none.
    empty_ = nullptr;
    const std::vector<GetChatItem> shown = filterConversations(conversations_, query_);
    const QColor primary = shell::AppColorsContext::themeOrLight(this).colorScheme.primary;
    if (shown.empty()) {
        auto* box = new QWidget;
        auto* centre = new QVBoxLayout(box);
        QColor faint = palette().color(QPalette::Text);
        faint.setAlphaF(0.35f);
        auto* icon = new QLabel;
        icon->setPixmap(
            platform::ui::SvgIcon::pixmap(QStringLiteral(":/icons/filled_search_off.svg"), faint, 48));
        centre->addWidget(icon, 0, Qt::AlignHCenter);
        // An empty list without a query means there is nothing to forward to; with a query it
        // means that nothing matched.
        empty_ = plainLabel(shell::I18nContextX::t(this, query_.isEmpty()
                                                             ? QStringLiteral("noConversationsAvailable")
                                                             : QStringLiteral("noSearchResults")));
        empty_->setObjectName(QStringLiteral("forwardEmpty"));
        centre->addWidget(empty_, 0, Qt::AlignHCenter);
        // The equal stretches before and after keep the message in the vertical middle.
        list_->addStretch(1);
        list_->addWidget(box);
        list_->addStretch(1);
        return;
    }
    for (const GetChatItem& conversation : shown) {
        const std::int64_t id = conversation.id;
        // Taken from selection_ and not from the old tiles, so a selection survives being filtered
        // out and shows again when the query changes.
        const bool selected = std::find(selection_.begin(), selection_.end(), id) != selection_.end();
        // The id is captured by value, since `shown` and its conversations are gone when the
        // function returns.
        list_->addWidget(new ForwardTile(conversation, selected, primary, [this, id] { toggle(id); }));
    }
    // Takes up the spare height, so a few tiles stay together at the top.
    list_->addStretch(1);
}

// Replaces the chips with one for each selected id, then opens or closes the strip and brings the
// send button up to date.
void ForwardPicker::rebuildChips() {
    while (QLayoutItem* item = chipRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const std::int64_t id : selection_) {
        auto* chip = new QToolButton;
        chip->setObjectName(QStringLiteral("forwardChip"));
        QColor chipFill = shell::AppColorsContext::themeOrLight(this).colorScheme.primary;
        chipFill.setAlphaF(0.12f);
        // The text colour is given: a tool button would take the raised buttons' white text of the theme.
        chip->setStyleSheet(
            QStringLiteral(
                "QToolButton { background: %1; color: %2; border-radius: 14px; padding: 4px 10px; }")
                .arg(shell::cssColor(chipFill), shell::cssColor(palette().color(QPalette::Text))));
        chip->setText(nameOf(id));
        chip->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"),
                                                  palette().color(QPalette::Text), 14));
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The style puts the icon before the text; turning the chip against the window's direction
        // moves the closing cross behind the name, to the right in a left-to-right window.
        chip->setLayoutDirection(layoutDirection() == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
        connect(chip, &QToolButton::clicked, this, [this, id] { toggle(id); });
        chipRow_->addWidget(chip);
    }
    chipRow_->addStretch(1);
    const int target = selection_.empty() ? 0 : kChipsHeight;
    // Starts only when the strip is neither at the target nor already on its way there. The first
    // pick runs from 0 to 44; a second pick while it stands at 20 finds the end value already 44
    // and lets it run on.
    if (chips_->maximumHeight() != target && chipsAnimation_->endValue().toInt() != target) {
        chipsAnimation_->stop();
        // The current height is the starting point, so a strip caught halfway turns round without
        // a jump.
        chipsAnimation_->setStartValue(chips_->maximumHeight());
        chipsAnimation_->setEndValue(target);
        chipsAnimation_->start();
    }
    updateSendButton();
}

void ForwardPicker::updateSendButton() {
    // The whole area goes, line included, while nothing is selected. During a send it stays, with
    // the button disabled.
    sendArea_->setVisible(!selection_.empty());
    send_->setEnabled(!sending_);
    send_->setText(
        forwardButtonLabel(shell::I18nContextX::t(this, QStringLiteral("forward")), selection_.size()));
}

QStringList ForwardPicker::listedNames() const {
    QStringList names;
    // Filters again with the same function and query as rebuildList, so the names match the tiles
    // in content and order.
    for (const GetChatItem& conversation : filterConversations(conversations_, query_)) {
        names.push_back(nameOfConversation(conversation));
    }
    return names;
}

QStringList ForwardPicker::chipNames() const {
    QStringList names;
    for (const std::int64_t id : selection_) {
        names.push_back(nameOf(id));
    }
    return names;
}

QString ForwardPicker::emptyText() const {
    // The label exists only while the list has no tiles, so an empty string means that
    // conversations are shown.
    return empty_ ? empty_->text() : QString();
}
QString ForwardPicker::failureText() const {
    // isVisible also needs the ancestors to be shown, so the text is empty as well while the
    // picker itself is hidden.
    return failure_->isVisible() ? failure_->text() : QString();
}

QCoro::Task<void> ForwardPicker::send() {
    // Taken before the first wait, while the picker surely exists; the token can still be asked
    // after the picker is gone.
    const auto alive = lifetime_.token();
    std::optional<std::int64_t> id;
    const auto& raw = message_.id.json();
    // The id is held as JSON and may be something other than an integer. Such a message cannot be
    // forwarded, and the call ends before anything changes.
    if (raw.is_number_integer()) {
        id = raw.get<std::int64_t>();
    }
    // The check of sending_ keeps a second call from forwarding the message twice while the first
    // still waits.
    if (!id || selection_.empty() || sending_) {
        co_return;
    }
    sending_ = true;
    failure_->hide();
    updateSendButton();
    // The user can go on toggling during the wait. The copy keeps the reported count equal to the
    // number of conversations that were passed on.
    const std::vector<std::int64_t> targets = selection_;
    std::function<void(std::size_t)> forwarded = forwarded_;
    std::function<void()> close = close_;
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<void> forwarding = forward_(*id, targets);
        co_await forwarding;
    } catch (const ChatActionError& error) {
        // Only this error type carries a text for the user; after any other the button just
        // becomes usable again.
        failed = true;
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failed = true;
    }
    // Comes before any use of a member, as the picker may have been destroyed during the wait.
    // Neither callback is called then.
    if (alive.gone("forwardMessage")) {
        co_return;
    }
    if (failed) {
        // Reset before updateSendButton, which reads it to enable the button. The selection is
        // untouched, so another click tries the same targets again.
        sending_ = false;
        if (!failure.isEmpty()) {
            failure_->setText(failure);
            failure_->show();
        }
        updateSendButton();
        co_return;
    }
    // Closing deletes this picker: only copies are used from here on.
    if (close)
        close();
    // Told only after closing, with the size of the copied list: three targets report 3.
    if (forwarded)
        forwarded(targets.size());
}

}  // namespace tandrell::chat::screens
