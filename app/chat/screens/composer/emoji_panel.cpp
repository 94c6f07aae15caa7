/*
 * Shows emoji as painted cells above a bar of category tabs, and edits text by whole graphemes for
 * backspace. A tab click goes to showCategory(), which fills the grid from the recents or the
 * emoji table and recolours the tabs. Grid clicks come back through callbacks: a left click
 * reaches pick(), which records and emits the emoji, and a right click may open a menu that ends
 * in pick() too. A tab's place in the bar is its category plus one, which showCategory() and
 * applyColors() both rely on.
 */
#include "chat/screens/composer/emoji_panel.h"

#include "platform/ui/font_setup.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tandrell::chat::screens {

namespace {

constexpr double kIconOpacity = 0.55;
constexpr double kSelectedIconOpacity = 0.85;
constexpr int kTabIconSize = 22;

// The eight icons are indexed without a check, so they must keep pace with emojiCategories(): a
// ninth category needs its icon here. A negative category is the recents tab.
const char* iconFor(int category) {
    static const char* const icons[] = {
        ":/icons/filled_emoji_emotions.svg",       ":/icons/filled_emoji_nature.svg",
        ":/icons/filled_emoji_food_beverage.svg",  ":/icons/filled_emoji_events.svg",
        ":/icons/filled_emoji_transportation.svg", ":/icons/filled_emoji_objects.svg",
        ":/icons/filled_emoji_symbols.svg",        ":/icons/filled_flag.svg"};
    return category < 0 ? ":/icons/filled_access_time.svg" : icons[category];
}

}  // namespace

// The cells of one category, painted; no spacing between cells.
class EmojiGrid : public QWidget {
public:
    std::function<void(int index)> clicked;
    std::function<void(int index, QPoint global)> rightClicked;

    explicit EmojiGrid(QWidget* parent) : QWidget(parent) {}

    void setEmoji(QStringList emoji) {
        emoji_ = std::move(emoji);
        // Rounds up to whole rows: 21 emoji give (21 + 9) / 10 = 3, and an empty list gives 9 / 10
        // = 0, so the grid then takes no height.
        const int rows = (static_cast<int>(emoji_.size()) + EmojiPanel::kColumns - 1) / EmojiPanel::kColumns;
        setFixedHeight(rows * cell());
        update();
    }
    const QStringList& emoji() const { return emoji_; }
    // Cells are square and at least 36 px: a width of 425 gives 42 and leaves 5 px over, a width
    // of 300 still gives 36.
    int cell() const { return std::max(EmojiPanel::kEmojiSize + 8, width() / EmojiPanel::kColumns); }

protected:
    // The cell size follows the width, so the height is worked out again. Fixing the height may
    // cause another resize, which with an unchanged width gives the same height and ends there.
    void resizeEvent(QResizeEvent*) override { setEmoji(emoji_); }

    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        QFont font = platform::ui::FontSetup::emojiFirst(this->font());
        font.setPixelSize(EmojiPanel::kEmojiSize - 4);
        painter.setFont(font);
        const int size = cell();
        for (int i = 0; i < emoji_.size(); ++i) {
            const QRect box(columnLeft(i % EmojiPanel::kColumns), (i / EmojiPanel::kColumns) * size, size,
                            size);
            if (box.intersects(event->rect())) {
                painter.drawText(box, Qt::AlignCenter, emoji_[i]);
            }
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // Mirrors columnLeft(): from right to left in a grid 420 px wide, x = 419 gives 0 and so
        // column 0.
        const int fromStart = layoutDirection() == Qt::RightToLeft ? width() - 1 - at.x() : at.x();
        const int column = fromStart / cell();
        const int index = (at.y() / cell()) * EmojiPanel::kColumns + column;
        // Without the column test, a click in the strip beyond the tenth column would count as the
        // next row's first cell. The last row may be partly empty.
        if (column >= EmojiPanel::kColumns || index < 0 || index >= emoji_.size()) {
            return;
        }
        if (event->button() == Qt::LeftButton && clicked) {
            clicked(index);
        } else if (event->button() == Qt::RightButton && rightClicked) {
            rightClicked(index, event->globalPosition().toPoint());
        }
    }

private:
    // The grid starts at the reading side, like the category bar.
    int columnLeft(int column) const {
        const int left = column * cell();
        return layoutDirection() == Qt::RightToLeft ? width() - left - cell() : left;
    }

    QStringList emoji_;
};

EmojiPanel::EmojiPanel(EmojiRecents recents, QWidget* parent)
    : QWidget(parent), recents_(std::move(recents)) {
    setFixedHeight(kHeight);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    grid_ = new EmojiGrid(page);
    empty_ = new QLabel(QStringLiteral("No Recents"), page);
    empty_->setAlignment(Qt::AlignCenter);
    pageLayout->addWidget(grid_);
    pageLayout->addWidget(empty_, 1);
    pageLayout->addStretch();
    scroll_->setWidget(page);
    column->addWidget(scroll_, 1);
    // For an index out of range value() yields an empty string, which pick() ignores; otherwise it
    // yields a copy, which stays valid when pick() replaces the grid's list.
    grid_->clicked = [this](int index) {
        pick(grid_->emoji().value(index));
    };
    grid_->rightClicked = [this](int index, QPoint global) {
        // Recents are plain strings with no table entry to take tones from. On the other tabs the
        // grid keeps the table's order, so one index fits both.
        if (current_ < 0) {
            return;
        }
        const auto& entries = emojiCategories()[static_cast<std::size_t>(current_)].entries;
        if (index < static_cast<int>(entries.size())) {
            offerTones(entries[static_cast<std::size_t>(index)], global);
        }
    };
    // The order matters: buildTabs() adds its bar to the layout made above, and the two calls
    // after it use the buttons it creates.
    buildTabs();
    applyColors();
    showCategory(recents_.list().isEmpty() ? 0 : -1);
}

void EmojiPanel::buildTabs() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kTabBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    tabs_ = new QButtonGroup(this);
    tabs_->setExclusive(true);
    const int count = static_cast<int>(emojiCategories().size());
    for (int category = -1; category < count; ++category) {
        auto* tab = new QToolButton(bar);
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tab->setIconSize(QSize(kTabIconSize, kTabIconSize));
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The group's own ids: it gives -1 an id of its own, so the tab's category is its place in the bar.
        tabs_->addButton(tab);
        connect(tab, &QToolButton::clicked, this, [this, category] { showCategory(category); });
        row->addWidget(tab);
    }
    backspace_ = new QToolButton(bar);
    backspace_->setAutoRaise(true);
    backspace_->setIconSize(QSize(kTabIconSize, kTabIconSize));
    backspace_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(backspace_);
    connect(backspace_, &QToolButton::clicked, this, &EmojiPanel::backspacePressed);
    static_cast<QVBoxLayout*>(layout())->addWidget(bar);
}

void EmojiPanel::applyColors() {
    const shell::AppTheme& theme = shell::AppColorsContext::themeOrLight(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.colorScheme.surface);
    palette.setColor(QPalette::Base, theme.colorScheme.surface);
    palette.setColor(QPalette::WindowText, theme.colorScheme.onSurface);
    setPalette(palette);
    const auto tinted = [&](double opacity) {
        QColor color = theme.colorScheme.onSurface;
        color.setAlphaF(opacity);
        return color;
    };
    const QList<QAbstractButton*> tabs = tabs_->buttons();
    for (int place = 0; place < tabs.size(); ++place) {
        QAbstractButton* tab = tabs[place];
        const int category = place - 1;
        const double opacity = category == current_ ? kSelectedIconOpacity : kIconOpacity;
        QColor color = category == current_ ? theme.colorScheme.primary : tinted(opacity);
        tab->setIcon(
            platform::ui::SvgIcon::icon(QString::fromLatin1(iconFor(category)), color, kTabIconSize));
    }
    backspace_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_backspace.svg"),
                                                    tinted(kSelectedIconOpacity), kTabIconSize));
}

void EmojiPanel::showCategory(int index) {
    current_ = index;
    // setChecked() does not emit clicked, so this cannot call back into showCategory(). A missing
    // tab is tolerated here, but the table lookup below is unchecked: the index must be -1 or a
    // valid category.
    if (QAbstractButton* tab = tabs_->buttons().value(index + 1)) {
        tab->setChecked(true);
    }
    QStringList emoji;
    if (index < 0) {
        emoji = recents_.list();
    } else {
        for (const EmojiEntry& entry : emojiCategories()[static_cast<std::size_t>(index)].entries) {
            emoji.push_back(QString::fromUtf8(entry.emoji));
        }
    }
    grid_->setEmoji(emoji);
    empty_->setVisible(index < 0 && emoji.isEmpty());
    applyColors();
}

QStringList EmojiPanel::shownEmoji() const {
    return grid_->emoji();
}

void EmojiPanel::pick(const QString& emoji) {
    if (emoji.isEmpty()) {
        return;
    }
    // The emoji is recorded first, so that receivers of the signal and the refresh below see the
    // new order, with this emoji in front.
    recents_.use(emoji);
    Q_EMIT emojiPicked(emoji);
    if (current_ < 0) {
        showCategory(-1);
    }
}

void EmojiPanel::offerTones(const EmojiEntry& entry, QPoint globalPosition) {
    if (!entry.hasTones()) {
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The forms at the grid's size, in colour: a menu's text size makes the tones hard to tell apart.
    QFont font = platform::ui::FontSetup::emojiFirst(this->font());
    font.setPixelSize(kEmojiSize - 4);
    menu->setFont(font);
    // The untoned form comes first, so the menu offers it too; whichever form is chosen is also
    // the one that enters the recents.
    QStringList forms{QString::fromUtf8(entry.emoji)};
    for (const char* tone : entry.tones) {
        forms.push_back(QString::fromUtf8(tone));
    }
    for (const QString& form : forms) {
        menu->addAction(form, this, [this, form] { pick(form); });
    }
    menu->popup(globalPosition);
}

void EmojiPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // tabs_ is null until buildTabs() runs, and a change event may come earlier. applyColors()
        // sets the palette, which can raise PaletteChange again; applying_ keeps this handler from
        // recursing.
        if (tabs_ != nullptr && !applying_) {
            applying_ = true;
            applyColors();
            applying_ = false;
        }
    }
}

// Offsets count UTF-16 units, and a negative one means the end of the text. Equal offsets are a
// caret and remove one grapheme; a range, given in either direction, removes just itself.
GraphemeEdit removeGraphemeBefore(const QString& text, int selectionStart, int selectionEnd) {
    int start = selectionStart < 0 ? static_cast<int>(text.size()) : selectionStart;
    int end = selectionEnd < 0 ? static_cast<int>(text.size()) : selectionEnd;
    if (start > end) {
        std::swap(start, end);
    }
    if (start == end) {
        if (start == 0) {
            return {text, 0};
        }
        // A grapheme can span several units: with "a" and then an emoji of two units, a caret at 3
        // moves back to 1, both units go, and the returned cursor is 1.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        finder.setPosition(start);
        const qsizetype previous = finder.toPreviousBoundary();
        start = previous < 0 ? 0 : static_cast<int>(previous);
    }
    QString edited = text;
    edited.remove(start, end - start);
    return {edited, start};
}

}  // namespace tandrell::chat::screens
