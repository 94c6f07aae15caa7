/*
 * Builds the consent page and turns the user's click into a bool for the caller. show() gives the
 * router a factory for the page and awaits the dialog's result. The constructor stacks a title
 * bar, a scrolling body made from kSections and a footer whose two buttons close the dialog with
 * false or true. Wording is kept apart from layout: building records widgets with their
 * translation keys in texts_, and retranslate() fills in the words. A new text must be entered in
 * texts_ too, or it stays blank.
 */
#include "remote_control/accessibility_disclosure_screen.h"

#include "platform/ui/language_change.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#ifndef TANDRELL_PRIVACY_POLICY_URL
#define TANDRELL_PRIVACY_POLICY_URL ""
#endif

namespace tandrell::remote_control {

namespace {

constexpr int kBulletSize = 6;
constexpr int kBulletTop = 7;

// One section of the page: its icon and title, an optional intro, its bullets (the key's prefix numbered
// from 1) and an optional footer note.
struct Section {
    // The bare icon name; iconPath() adds the folder, the prefix and the file ending.
    const char* icon;
    const char* title;
    const char* intro;
    const char* bulletPrefix;
    // Must agree with the numbered keys that exist in the translations, since buildBody() asks for
    // exactly this many.
    int bullets;
    const char* footer;
};

// The order here is the order on the page. A nullptr leaves out the intro or the footer note of
// that section.
constexpr Section kSections[] = {
    {"swap_horiz", "accessibilityDisclosureHowTitle", "accessibilityDisclosureHowIntro",
     "accessibilityDisclosureHow", 2, nullptr},
    {"block", "accessibilityDisclosureNotDoTitle", nullptr, "accessibilityDisclosureNotDo", 6, nullptr},
    {"touch_app", "accessibilityDisclosureActionsTitle", nullptr, "accessibilityDisclosureAction", 4,
     nullptr},
    {"visibility", "accessibilityDisclosureDataTitle", "accessibilityDisclosureDataIntro",
     "accessibilityDisclosureData", 8, "accessibilityDisclosureDataFooter"},
    {"cloud_off", "accessibilityDisclosureStorageTitle", nullptr, "accessibilityDisclosureStorage", 4,
     nullptr},
    {"person", "accessibilityDisclosureAccountTitle", "accessibilityDisclosureAccountIntro",
     "accessibilityDisclosureAccount", 3, "accessibilityDisclosureAccountFooter"},
    {"shield", "accessibilityDisclosureSafetyTitle", nullptr, "accessibilityDisclosureSafety", 5, nullptr},
};

// For example, "block" becomes ":/icons/filled_block.svg".
QString iconPath(const char* name) {
    return QStringLiteral(":/icons/filled_%1.svg").arg(QLatin1String(name));
}

// The extra part is appended after the last semicolon, so it has to consist of complete
// declarations such as "font-weight: 600;".
QString textStyle(int pixels, const QColor& color, const char* extra = "") {
    return QStringLiteral("font-size: %1px; color: %2; %3").arg(pixels).arg(shell::cssColor(color), extra);
}

// The round mark before each bullet's text.
class BulletDot : public QWidget {
public:
    BulletDot(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        // A fixed size keeps the layout from stretching the dot into an oval beside a text of
        // several lines.
        setFixedSize(kBulletSize, kBulletSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen there is no outline, and the fill alone makes up the circle.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(rect());
    }

private:
    QColor color_;
};

// The size is in logical pixels. The pixmap is made for the parent's device pixel ratio as it is
// at this moment, so the parent must not be null.
QLabel* iconLabel(const char* name, const QColor& color, int size, QWidget* parent) {
    auto* icon = new QLabel(parent);
    icon->setPixmap(platform::ui::SvgIcon::pixmap(iconPath(name), color, size, parent->devicePixelRatioF()));
    icon->setFixedSize(size, size);
    return icon;
}

}  // namespace

QString privacyPolicyAddress() {
    // QStringLiteral accepts nothing but a string literal, so a build that sets this macro has to
    // define it with the quotes included.
    return QStringLiteral(TANDRELL_PRIVACY_POLICY_URL);
}

AccessibilityDisclosureScreen::AccessibilityDisclosureScreen(QString privacyPolicy,
                                                             platform::ui::DialogHandle handle,
                                                             const shell::AppTheme& theme, QWidget* parent)
    : QWidget(parent), privacyPolicy_(std::move(privacyPolicy)), handle_(handle) {
    setObjectName(QStringLiteral("AccessibilityDisclosureScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title bar has no way back: only the buttons below leave the page.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("AccessibilityDisclosureBar"));
    // Lets a plain QWidget paint the background and border that its style sheet asks for.
    bar->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object, so the border is not passed on to the label inside the
    // bar.
    bar->setStyleSheet(
        QStringLiteral("#AccessibilityDisclosureBar { background: %1; border-bottom: 1px solid %2; }")
            .arg(shell::cssColor(theme.colors.background), shell::cssColor(theme.colors.border)));
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    barRow->addWidget(
        text("accessibilityDisclosureTitle",
             textStyle(theme.appBar.titlePixelSize, theme.colors.textPrimary, "font-weight: 600;"), bar));
    column->addWidget(bar);

    scroll_ = new QScrollArea(this);
    // The content follows the width of the viewport, so long texts wrap and the page needs no
    // horizontal scrolling.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* holder = new QWidget(scroll_);
    auto* centring = new QHBoxLayout(holder);
    centring->setContentsMargins(24, 24, 24, 24);
    auto* body = new QWidget(holder);
    // The column stops growing once the viewport is 768 pixels wide, which is 720 plus the two
    // margins of 24; beyond that the layout centres it in the spare room.
    body->setMaximumWidth(kContentMaxWidth);
    buildBody(body, theme);
    centring->addWidget(body);
    scroll_->setWidget(holder);
    // The stretch gives the spare height to the scroll area, while the title bar and the footer
    // stay in view outside it.
    column->addWidget(scroll_, 1);
    column->addWidget(buildFooter(theme));

    // Registered last, when texts_ already holds the labels and buttons that retranslate() goes
    // through.
    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

// The label comes back without words; retranslate() sets them later from the key recorded here.
// Callers may still change its alignment, as the headline and the footer note do.
QLabel* AccessibilityDisclosureScreen::text(const char* key, const QString& style, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setWordWrap(true);
    // Translations come from the server: shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    // fromLatin1 copies the key, so the caller's characters may go away after this call. The
    // numbered bullet keys depend on that.
    texts_.emplace_back(label, QString::fromLatin1(key));
    return label;
}

// Lays out the scrolling part from top to bottom: icon and headline, the sections of kSections,
// the framed text about the choice, and the privacy link. The colours are references into the
// theme, which has to stay alive during this call but not after it.
void AccessibilityDisclosureScreen::buildBody(QWidget* body, const shell::AppTheme& theme) {
    const QColor& primary = theme.colorScheme.primary;
    const QColor& ink = theme.colors.textPrimary;
    const QColor& quiet = theme.colors.textSecondary;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    column->addWidget(iconLabel("accessibility_new", primary, kHeroIconSize, body), 0, Qt::AlignHCenter);
    QLabel* headline = text("accessibilityDisclosureHeadline", textStyle(22, ink, "font-weight: 700;"), body);
    headline->setAlignment(Qt::AlignHCenter);
    column->addWidget(headline);
    column->addWidget(text("accessibilityDisclosureBody", textStyle(14, ink), body));

    for (const Section& section : kSections) {
        column->addSpacing(12);
        // Made without a parent: addLayout() below hands it to the column. The widgets in it
        // already belong to the body.
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        header->addWidget(iconLabel(section.icon, primary, kSectionIconSize, body), 0, Qt::AlignVCenter);
        header->addWidget(text(section.title, textStyle(16, ink, "font-weight: 600;"), body), 1);
        column->addLayout(header);
        if (section.intro != nullptr) {
            column->addWidget(text(section.intro, textStyle(14, ink), body));
        }
        // The prefix "accessibilityDisclosureHow" with 2 bullets asks for the keys ending in How1
        // and How2. A section with 0 bullets would simply add no rows.
        for (int n = 1; n <= section.bullets; ++n) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(8, 0, 0, 0);
            row->setSpacing(10);
            // The dot sits at the height of the text's first line.
            auto* mark = new QVBoxLayout;
            mark->setContentsMargins(0, kBulletTop, 0, 0);
            mark->addWidget(new BulletDot(ink, body));
            // Takes up the height below the dot, so that it stays at the top when the text wraps
            // onto more lines.
            mark->addStretch();
            row->addLayout(mark);
            const QByteArray key = QByteArray(section.bulletPrefix) + QByteArray::number(n);
            row->addWidget(text(key.constData(), textStyle(14, ink), body), 1);
            column->addLayout(row);
        }
        if (section.footer != nullptr) {
            column->addWidget(text(section.footer, textStyle(12, quiet, "font-style: italic;"), body));
        }
    }

    column->addSpacing(12);
    auto* choice = new QFrame(body);
    choice->setObjectName(QStringLiteral("AccessibilityDisclosureChoice"));
    // These are copies because the alpha is changed, while the primary colour itself belongs to
    // the caller's theme. The same colour at 8 percent fills the box and at 40 percent draws its
    // edge.
    QColor tint = primary;
    tint.setAlphaF(0.08f);
    QColor edge = primary;
    edge.setAlphaF(0.4f);
    choice->setStyleSheet(
        QStringLiteral("#AccessibilityDisclosureChoice { background: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(shell::cssColor(tint), shell::cssColor(edge)));
    auto* choiceColumn = new QVBoxLayout(choice);
    choiceColumn->setContentsMargins(16, 14, 16, 14);
    choiceColumn->addWidget(
        text("accessibilityDisclosureChoice", textStyle(14, ink, "font-weight: 500; border: none;"), choice));
    column->addWidget(choice);

    privacy_ = new QPushButton(body);
    privacy_->setObjectName(QStringLiteral("AccessibilityDisclosurePrivacyLink"));
    privacy_->setFlat(true);
    privacy_->setCursor(Qt::PointingHandCursor);
    privacy_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                           "text-decoration: underline; font-size: 14px; padding: 4px 0; "
                                           "text-align: left; }")
                                .arg(shell::cssColor(primary)));
    // The link is a button and does not come from text(), so it has to be entered here by hand to
    // receive its words.
    texts_.emplace_back(privacy_, QStringLiteral("accessibilityDisclosurePrivacyLink"));
    connect(privacy_, &QPushButton::clicked, this, [this] { openPrivacyPolicy(); });
    column->addWidget(privacy_, 0, Qt::AlignLeading);
    // On a tall window the spare height gathers below the link instead of spreading between the
    // sections.
    column->addStretch();
}

// Builds the part that holds the answer. Its parent is the page and not the scrolled body, so both
// buttons can be reached without scrolling to the end.
QWidget* AccessibilityDisclosureScreen::buildFooter(const shell::AppTheme& theme) {
    const QColor& primary = theme.colorScheme.primary;
    auto* footer = new QWidget(this);
    footer->setObjectName(QStringLiteral("AccessibilityDisclosureFooter"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("#AccessibilityDisclosureFooter { border-top: 1px solid %1; }")
                              .arg(shell::cssColor(theme.colors.border)));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(24, 12, 24, 16);
    column->setSpacing(10);
    QLabel* note = text("accessibilityDisclosureOptional", textStyle(12, theme.colors.textSecondary), footer);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    decline_ = new QPushButton(footer);
    decline_->setObjectName(QStringLiteral("AccessibilityDisclosureDecline"));
    decline_->setCursor(Qt::PointingHandCursor);
    decline_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid "
                       "%1; border-radius: 8px; padding: 10px 16px; font-weight: 600; }")
            .arg(shell::cssColor(primary)));
    accept_ = new QPushButton(footer);
    accept_->setObjectName(QStringLiteral("AccessibilityDisclosureAccept"));
    accept_->setCursor(Qt::PointingHandCursor);
    // The border has the colour of the fill and looks invisible, but it gives this button the same
    // box as Decline, whose border shows.
    accept_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %2; "
                                          "border-radius: 8px; padding: 10px 16px; font-weight: 600; }")
                               .arg(shell::cssColor(Qt::white), shell::cssColor(primary)));
    // Like the privacy link, the buttons are registered by hand because text() makes labels only.
    texts_.emplace_back(decline_, QStringLiteral("accessibilityDisclosureDecline"));
    texts_.emplace_back(accept_, QStringLiteral("accessibilityDisclosureAccept"));
    // Equal widths, side by side: Decline first, Accept last.
    row->addWidget(decline_, 1);
    row->addWidget(accept_, 1);
    column->addLayout(row);
    // Both buttons answer with a QVariant that holds a real bool. show() checks for that type, so
    // another type here would be read as a refusal.
    connect(decline_, &QPushButton::clicked, this, [this] { handle_.close(QVariant(false)); });
    connect(accept_, &QPushButton::clicked, this, [this] { handle_.close(QVariant(true)); });
    return footer;
}

// Looks up each recorded key again and sets the words on its widget. The raw pointers stay valid
// because the widgets are descendants of this page and live as long as it does.
void AccessibilityDisclosureScreen::retranslate() {
    for (const auto& [widget, key] : texts_) {
        const QString shown = shell::I18nContextX::t(this, key);
        // Labels and buttons share no setText() in their common base class, so the kind is found
        // at run time. A widget of some third kind would be passed over without a word.
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(shown);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(shown);
        }
    }
}

void AccessibilityDisclosureScreen::openPrivacyPolicy() {
    // Only a web address of the service itself, and only in the system's browser.
    const QUrl address(privacyPolicy_, QUrl::StrictMode);
    // Strict parsing makes a malformed address invalid instead of repairing it. A plain http
    // address, a relative path or one without a host ends here too, and the click then has no
    // visible effect.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()) {
        return;
    }
    QDesktopServices::openUrl(address);
}

platform::ui::DialogOptions AccessibilityDisclosureScreen::options(const shell::AppTheme& theme) {
    platform::ui::DialogOptions options;
    // Neither Escape nor a click beside leaves: the page answers only through its buttons.
    options.dismissible = false;
    // The page fills the window, so it has square corners and brings its own background; the
    // scroll area above that background is transparent.
    options.fullWindow = true;
    options.cornerRadius = 0;
    options.background = theme.colors.background;
    return options;
}

// The context is used before the wait and not after it, so it may be destroyed while the page is
// open. The address is taken by value and lives in the coroutine.
QCoro::Task<bool> AccessibilityDisclosureScreen::show(QWidget* context, QString privacyPolicy) {
    platform::ui::Router* router = context != nullptr ? platform::ui::Router::of(context) : nullptr;
    // Without a context or a router the page cannot be shown, which counts as not accepted.
    if (router == nullptr) {
        co_return false;
    }
    const shell::AppTheme theme = shell::AppColorsContext::themeOrLight(context);
    // The factory captures copies of the address and the theme, so it does not lean on the locals
    // of this coroutine.
    platform::ui::DialogFactory factory = [privacyPolicy,
                                           theme](const platform::ui::DialogHandle& handle) -> QWidget* {
        return new AccessibilityDisclosureScreen(privacyPolicy, handle, theme);
    };
    const platform::ui::DialogOptions options = AccessibilityDisclosureScreen::options(theme);
    QCoro::Task<platform::ui::Router::Result> showing = router->showDialog(factory, options);
    const platform::ui::Router::Result result = co_await showing;
    // Acceptance needs an actual bool that is true. A missing result gives false, and so does
    // another type that QVariant would convert, such as the number 1.
    co_return result && result->typeId() == QMetaType::Bool && result->toBool();
}

}  // namespace tandrell::remote_control
