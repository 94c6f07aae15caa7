/*
 * Lays out a hero panel beside a scrollable form card and keeps both in step with the window's
 * width, the palette and the language. The constructor builds both sides before it applies colours
 * and layout, because those steps dereference the widgets made earlier. After that, resizing
 * decides whether the hero or the card's own logo is shown, palette and parent changes restyle the
 * card, and a language change refills the frame's own labels. Those labels are found by object
 * name, so a name set while building must match the one looked up later. The inner form area sizes
 * the card and places the settings button itself, outside the layouts.
 */
#include "accounts/auth_desktop_scaffold.h"

#include "accounts/screen_style.h"
#include "platform/async/spawn.h"
#include "platform/ui/cached_drop_shadow.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/widgets/app_logo.h"
#include "shell/widgets/settings_dialog.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tandrell::accounts {

namespace {

// The same Latin-1 keys serve as translation keys and, for the feature rows, as object names.
QString t(const QWidget* context, const char* key) {
    return shell::I18nContextX::t(context, QString::fromLatin1(key));
}

// The hero panel's gradient with two faint circles partly outside it.
class HeroBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0.0, QColor::fromRgba(0xFF0A0F1C));
        gradient.setColorAt(0.55, QColor::fromRgba(0xFF0B1C44));
        gradient.setColorAt(1.0, QColor::fromRgba(0xFF1E60E1));
        painter.fillRect(rect(), gradient);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.06)));
        // In a panel 600 wide the circle spans x from 420 to 680 and y from -80 to 180, so 80
        // pixels are cut off at the top and at the right. Computing from width() keeps it in that
        // corner at other sizes.
        painter.drawEllipse(QRectF(width() - 260 + 80, -80, 260, 260));
        painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.05)));
        // The mirror case at the bottom left: in a panel 700 high it spans y from 500 to 800 and x
        // from -100 to 200, so 100 pixels are cut off on both sides.
        painter.drawEllipse(QRectF(-100, height() - 300 + 100, 300, 300));
    }
};

// A white check mark on a faint rounded square.
class CheckBadge : public QWidget {
public:
    explicit CheckBadge(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, qRound(255 * 0.14)));
        painter.drawRoundedRect(rect(), 8, 8);
        QPen pen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        // The points are absolute pixels inside the 30 by 30 square, which is why the constructor
        // fixes the size. Another size needs new points.
        painter.drawPolyline(QPolygonF({QPointF(9, 15.5), QPointF(13.5, 20), QPointF(21.5, 11)}));
    }
};

// The form side: keeps the settings button in its top-right corner and the card at most 440 wide.
class FormArea : public QWidget {
public:
    using QWidget::QWidget;
    // Set by buildFormArea. resizeEvent dereferences both this and the card without a check, so
    // both must be set before the area gets its first resize event.
    QToolButton* corner = nullptr;

    // Watching the card's events lets the area notice content that grows without the area itself
    // being resized.
    void holdCard(QWidget* held) {
        card_ = held;
        card_->installEventFilter(this);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        // The 48 is the 24-pixel left and right margins that buildFormArea gives the scrolled
        // content. An area 400 wide gives a card of 352, one of 600 stops at 440, and one narrower
        // than 48 gives 0 instead of a negative width.
        card_->setFixedWidth(std::max(0, std::min(AuthDesktopScaffold::kCardMaxWidth, width() - 48)));
        // Must follow setFixedWidth, since the height is worked out for the card's current width.
        fitCard();
        // The button is in no layout, so it gets its size here first; the move needs that width.
        // With an area of 600 and a button of 36, x becomes 556, leaving 8 pixels to the right
        // edge.
        corner->adjustSize();
        corner->move(width() - corner->width() - 8, 8);
        // Keeps the button above the scroll area, which fills the whole form area and would
        // otherwise be able to cover it.
        corner->raise();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt sends LayoutRequest to the card when something in its layout changes size needs, such
        // as a field showing its error line. The event is then passed on, so the card's layout
        // still handles it.
        if (watched == card_ && event->type() == QEvent::LayoutRequest) {
            fitCard();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    // The card is never lower than its content at its own width. The column centring it asks its height for
    // the column's whole width, where wrapped texts (a field's message, a long subtitle) take fewer lines
    // than they do in the card; given that height, the card would squeeze its fields over each other.
    void fitCard() {
        // Just a layout with wrapped content has a height that depends on its width; for others
        // the ordinary size hints are enough and the minimum is left alone.
        if (QLayout* column = card_->layout(); column != nullptr && column->hasHeightForWidth()) {
            card_->setMinimumHeight(column->totalHeightForWidth(card_->width()));
        }
    }

    QWidget* card_ = nullptr;
};

// The hero panel's texts, found again by name when the language changes.
constexpr const char* kFeatureKeys[] = {"authFeatureCalls", "authFeatureChat", "authFeatureSecure"};

// The label is made empty and carries the key as its object name; retranslate finds it by that
// name and fills in the text.
QWidget* featureRow(const char* key, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(new CheckBadge(row));
    auto* label = new platform::ui::PlainLabel(row);
    label->setObjectName(QString::fromLatin1(key));
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230); font-size: 15px;"));
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    return row;
}

QWidget* heroPanel(const AuthScaffoldTexts& texts, QWidget* parent) {
    auto* panel = new HeroBackground(parent);
    panel->setObjectName(QStringLiteral("AuthHeroPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(56, 48, 56, 40);
    column->setSpacing(0);
    column->addWidget(new shell::AppLogo(184, 52, true, panel), 0, Qt::AlignLeft);
    // This stretch and the one after the feature rows share the spare height, so the title block
    // floats between the logo at the top and the app name at the bottom.
    column->addStretch();
    auto* title = new platform::ui::PlainLabel(texts.heroTitle, panel);
    title->setObjectName(QStringLiteral("AuthHeroTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 34px; font-weight: 700;"));
    column->addWidget(title);
    column->addSpacing(16);
    auto* subtitle = new platform::ui::PlainLabel(texts.heroSubtitle, panel);
    subtitle->setObjectName(QStringLiteral("AuthHeroSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setMaximumWidth(420);
    subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,191); font-size: 16px;"));
    column->addWidget(subtitle);
    column->addSpacing(40);
    for (const char* key : kFeatureKeys) {
        column->addWidget(featureRow(key, panel));
        column->addSpacing(16);
    }
    column->addStretch();
    // Gets neither text nor style here. Both come from retranslate, because the letter spacing
    // depends on the direction of the translated name.
    auto* name = new platform::ui::PlainLabel(panel);
    name->setObjectName(QStringLiteral("AuthHeroAppName"));
    column->addWidget(name);
    return panel;
}

}  // namespace

AuthDesktopScaffold::AuthDesktopScaffold(AuthScaffoldTexts texts, QWidget* child, QWidget* footer,
                                         bool showBack, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AuthDesktopScaffold"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    hero_ = heroPanel(texts, this);
    // The stretch factors 5 and 6 share the width: a window of 1100 gives the hero about 500 and
    // the form about 600. A hidden hero takes no room, so the form then gets the full width.
    row->addWidget(hero_, 5);
    row->addWidget(buildFormArea(texts, child, footer, showBack), 6);
    applyColors();
    // Sets the initial visibility from the current width, so hero and card logo already agree
    // before the first resize event arrives.
    updateLayout(width());
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

// Works at narrow widths too, because the hero is hidden there and not destroyed. The results of
// findChild are used unchecked, so the two hero names must stay the same as in heroPanel.
void AuthDesktopScaffold::setTexts(const AuthScaffoldTexts& texts) {
    title_->setText(texts.title);
    subtitle_->setText(texts.subtitle);
    hero_->findChild<QLabel*>(QStringLiteral("AuthHeroTitle"))->setText(texts.heroTitle);
    hero_->findChild<QLabel*>(QStringLiteral("AuthHeroSubtitle"))->setText(texts.heroSubtitle);
}

void AuthDesktopScaffold::retranslate() {
    for (const char* key : kFeatureKeys) {
        hero_->findChild<QLabel*>(QString::fromLatin1(key))->setText(t(this, key));
    }
    auto* name = hero_->findChild<QLabel*>(QStringLiteral("AuthHeroAppName"));
    name->setText(t(this, "appName"));
    // Spaced letters only where letters stand apart: spacing would break the joined letters of Arabic.
    name->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,140); font-size: 12px;%1")
            .arg(name->text().isRightToLeft() ? QString() : QStringLiteral(" letter-spacing: 1.5px;")));
    settingsButton_->setToolTip(t(this, "settings"));
    // The pill exists just when the frame was built with showBack; otherwise the pointer stays
    // null.
    if (backPill_ != nullptr) {
        backPill_->setText(t(this, "back"));
    }
}

QWidget* AuthDesktopScaffold::buildFormArea(const AuthScaffoldTexts& texts, QWidget* child, QWidget* footer,
                                            bool showBack) {
    auto* area = new FormArea(this);
    area->setObjectName(QStringLiteral("AuthFormArea"));
    auto* scroll = new QScrollArea(area);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; scroll->setWidget below takes ownership once the content and its
    // layout are complete.
    auto* content = new QWidget;
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* centre = new QVBoxLayout(content);
    centre->setContentsMargins(24, 48, 24, 48);
    centre->addStretch();

    card_ = new QFrame(content);
    card_->setObjectName(QStringLiteral("AuthCard"));
    card_->setMaximumWidth(kCardMaxWidth);
    card_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Blurred once per card size: the card repaints whenever its fields do (a caret's blink).
    auto* shadow = new platform::ui::CachedDropShadow(card_);
    shadow->setBlurRadius(30);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 30));
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);
    // The logo sits in a wrapper that also holds the 28-pixel gap beneath it, so hiding the
    // wrapper on wide windows removes the gap along with the logo.
    cardLogo_ = new QWidget(card_);
    auto* logoColumn = new QVBoxLayout(cardLogo_);
    logoColumn->setContentsMargins(0, 0, 0, 28);
    logoColumn->addWidget(new shell::AppLogo(168, 48, isDarkTheme(this), cardLogo_), 0, Qt::AlignHCenter);
    column->addWidget(cardLogo_);
    if (showBack) {
        column->addWidget(buildBackPill(), 0, Qt::AlignLeft);
        column->addSpacing(16);
    }
    title_ = new platform::ui::PlainLabel(texts.title, card_);
    title_->setObjectName(QStringLiteral("AuthTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addSpacing(8);
    subtitle_ = new platform::ui::PlainLabel(texts.subtitle, card_);
    subtitle_->setObjectName(QStringLiteral("AuthSubtitle"));
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    column->addSpacing(28);
    // Moves the screen's form under the card, which from then on destroys it with its other
    // children. `child` is used unchecked and must not be null, whereas `footer` may be.
    child->setParent(card_);
    column->addWidget(child);
    if (footer != nullptr) {
        column->addSpacing(24);
        footer->setParent(card_);
        column->addWidget(footer);
    }
    centre->addWidget(card_, 0, Qt::AlignHCenter);
    centre->addStretch();
    scroll->setWidget(content);

    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // A child of the area and not of the scrolled content, so it stays in its corner while the
    // form scrolls. FormArea::resizeEvent gives it its position.
    settingsButton_ = new QToolButton(area);
    settingsButton_->setObjectName(QStringLiteral("AuthSettingsButton"));
    settingsButton_->setAutoRaise(true);
    settingsButton_->setIconSize(QSize(22, 22));
    settingsButton_->setCursor(Qt::PointingHandCursor);
    connect(settingsButton_, &QToolButton::clicked, this, &AuthDesktopScaffold::openSettings);
    area->corner = settingsButton_;
    area->holdCard(card_);
    return area;
}

// Needs card_ to exist, as the pill is its child. The text is left to retranslate, and applyColors
// later replaces this first icon colour with the accent.
QWidget* AuthDesktopScaffold::buildBackPill() {
    auto* pill = new QPushButton(card_);
    pill->setObjectName(QStringLiteral("AuthBackPill"));
    backPill_ = pill;
    pill->setCursor(Qt::PointingHandCursor);
    platform::ui::setDirectionalIcon(pill, QStringLiteral(":/icons/filled_arrow_back.svg"),
                                     palette().color(QPalette::WindowText), 16);
    connect(pill, &QPushButton::clicked, this, &AuthDesktopScaffold::goBack);
    return pill;
}

// Without a router nothing happens. With history it returns to the previous page; with none, as
// when this screen was the first one opened, it goes to the login page instead.
void AuthDesktopScaffold::goBack() {
    platform::ui::Router* router = platform::ui::Router::of(this);
    if (router == nullptr) {
        return;
    }
    if (router->canPop()) {
        router->pop();
    } else {
        router->go(shell::paths::login);
    }
}

void AuthDesktopScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateLayout(event->size().width());
}

void AuthDesktopScaffold::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // applyColors sets this widget's palette, which raises PaletteChange and leads back here. The
    // nested round ends because setting an equal palette raises no further event, so the colours
    // chosen must not differ from round to round.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        applyColors();
    }
}

void AuthDesktopScaffold::updateLayout(int width) {
    // The limit itself counts as wide: 920 shows the hero, 919 hides it and shows the card's logo.
    // The two are always set to opposite values, so one of the logos is in use at a time.
    wide_ = width >= kWideWidth;
    hero_->setVisible(wide_);
    cardLogo_->setVisible(!wide_);
}

void AuthDesktopScaffold::applyColors() {
    const ScreenColors colors = screenColors(this);
    QPalette page = palette();
    // The Window role is what gets painted behind the frame, because the constructor turned on
    // autoFillBackground.
    page.setColor(QPalette::Window, colors.background);
    setPalette(page);
    // The #AuthCard selector confines the background and border to the card; without a selector
    // the rules would also apply to the widgets inside it.
    card_->setStyleSheet(
        QStringLiteral("#AuthCard { background: %1; border-radius: 20px; border: 1px solid %2; }")
            .arg(cssColor(colors.surface), cssColor(withAlpha(colors.onSurface, 0.06))));
    title_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 26px; font-weight: 700;").arg(cssColor(colors.onSurface)));
    subtitle_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(withAlpha(colors.onSurface, 0.6))));
    settingsButton_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_settings.svg"),
                                                         withAlpha(colors.onSurface, 0.6), 22));
    if (backPill_ != nullptr) {
        // A lightly tinted pill in the accent colour.
        backPill_->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 11px;"
                           " padding: 5px 14px; font-size: 13px; font-weight: 600; }"
                           " QPushButton:hover { background: %3; }")
                .arg(cssColor(withAlpha(colors.accent, 0.1)), cssColor(colors.accent),
                     cssColor(withAlpha(colors.accent, 0.18))));
        platform::ui::setDirectionalIcon(backPill_, QStringLiteral(":/icons/filled_arrow_back.svg"),
                                         colors.accent, 16);
    }
}

void AuthDesktopScaffold::openSettings() {
    // A click handler cannot await, so the dialog's task is handed to spawn with a label naming
    // where it came from.
    platform::async::spawn(shell::SettingsDialog::open(this), "[AuthDesktopScaffold] settings");
}

}  // namespace tandrell::accounts
