/*
 * Shows the settings either as a full page or as the compact form of a dialog, and runs the
 * actions behind the rows. The content is never patched in place: changes of session,
 * configuration, theme, language or photo progress lead to rebuild(), which builds a new widget
 * tree from the current state and swaps it into the scroll area. Actions that wait for a dialog or
 * an upload are coroutines started with spawn(); after waiting they check a lifetime token before
 * they touch the screen again. Pointers to widgets inside the content are therefore good only
 * until the next rebuild.
 */
#include "root/settings/settings_screen.h"

#include "accounts/auth_cubit.h"
#include "accounts/profile_photo_circle.h"
#include "core/logging/logger_repository.h"
#include "platform/async/spawn.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "root/settings/account_actions.h"
#include "root/settings/developer_access_dialog.h"
#include "root/settings/language_picker.h"
#include "root/settings/locale_display.h"
#include "root/settings/profile_photo_seam.h"
#include "root/settings/settings_rows.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/supported_locales.h"
#include "shell/i18n/translations.h"
#include "shell/routes/route_paths.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/avatar_circle.h"
#include "shell/widgets/settings_dialog.h"
#include "shell/widgets/toggle_switch.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

const QColor kOnlineGreen = QColor::fromRgba(0xFF43A047);
const QColor kDeleteRed = QColor::fromRgba(0xFFE53935);

QColor faded(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// look("dark_mode", ...) ends up with ":/icons/filled_dark_mode.svg".
QString icon(const char* name) {
    return QStringLiteral(":/icons/filled_%1.svg").arg(QString::fromLatin1(name));
}

// One colour serves the whole chip: at 12 % opacity as the square, at full strength as the icon.
SettingsRowLook look(const char* name, QColor color) {
    return {icon(name), faded(color, 0.12), color};
}

// An absent text and an empty one both show as "-".
QString orDash(const std::optional<std::string>& text) {
    return text && !text->empty() ? QString::fromStdString(*text) : QStringLiteral("-");
}

// Returns the PlainLabel type rather than QLabel, because the compact card calls
// setLogicalAlignment() on the result.
platform::ui::PlainLabel* plainLabel(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new platform::ui::PlainLabel(text, parent);
    label->setStyleSheet(style);
    return label;
}

// The radius of 5 is half the side of 10, which makes the square a circle.
QWidget* dot(QWidget* parent) {
    auto* mark = new QLabel(parent);
    mark->setFixedSize(10, 10);
    mark->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(cssColor(kOnlineGreen)));
    return mark;
}

}  // namespace

SettingsScreen::SettingsScreen(SettingsServices services, bool useDesktopLayout, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), useDesktopLayout_(useDesktopLayout) {
    // The compact form carries the name that SettingsDialog declares for its form; the page has
    // its own.
    setObjectName(useDesktopLayout ? QStringLiteral("SettingsScreen")
                                   : QString::fromLatin1(SettingsDialog::kFormName));
    // A function supplied by the caller wins; the default flow fills in only when none was given.
    if (!services_.changeProfilePhoto) {
        // The copy is made before the function is assigned, so the lambda holds the services with
        // an empty changeProfilePhoto and does not depend on `this`.
        const SettingsServices seamServices = services_;
        services_.changeProfilePhoto = [seamServices](QPointer<QWidget> context) {
            return changeProfilePhotoFromSettings(context, seamServices);
        };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("SettingsScroll"));
    // The content takes the width of the viewport, which is why the horizontal scroll bar can stay
    // off.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both cubits may be null; the screen then shows defaults and does not listen. The listeners
    // only queue a rebuild, so a change made from a row's own handler does not replace that row
    // while the handler runs.
    if (services_.auth != nullptr) {
        authChanges_ = services_.auth->listen([this](const accounts::AuthState&) { scheduleRebuild(); });
    }
    if (services_.configuration != nullptr) {
        configurationChanges_ =
            services_.configuration->listen([this](const AppConfigurationState&) { scheduleRebuild(); });
    }
    // A language change rebuilds at once instead of going through the queue, as all the texts are
    // read anew by the builders.
    platform::ui::onLanguageChange(this, [this] { rebuild(); });
}

SettingsScreen::~SettingsScreen() = default;

// Null until the first rebuild has put a widget into the scroll area.
QWidget* SettingsScreen::content() const {
    return scroll_->widget();
}

QString SettingsScreen::t(const char* key) const {
    return I18nContextX::t(this, QString::fromLatin1(key));
}

// The builders set palettes and parents on widgets inside the content, not on the screen itself,
// so a rebuild does not set off another one from here.
void SettingsScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Placed in the view tree, the screen takes the theme it is shown in.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) {
        scheduleRebuild();
    }
}

// Merges several changes into one rebuild: the first sets the flag and starts the timer, and the
// following ones return until rebuild() clears it. With `this` as the timer's context, the call is
// dropped if the screen is destroyed first.
void SettingsScreen::scheduleRebuild() {
    if (rebuildQueued_) {
        return;
    }
    rebuildQueued_ = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void SettingsScreen::rebuild() {
    // Cleared before building, so that a change arriving during the build can queue another pass.
    // If a language change gets here while a timer is pending, that timer simply rebuilds once
    // more.
    rebuildQueued_ = false;
    QWidget* next = useDesktopLayout_ ? buildPage() : buildCompact();
    // The old content is taken out first because setWidget() would delete it on the spot. A signal
    // handler of one of its widgets may still be running, so it is hidden and left to
    // deleteLater().
    QWidget* previous = scroll_->takeWidget();
    scroll_->setWidget(next);
    if (!useDesktopLayout_) {
        // The dialog is as tall as the form, up to a height that fits small windows.
        scroll_->setMinimumHeight(std::min(next->sizeHint().height() + 4, kCompactMaxHeight));
    }
    if (previous != nullptr) {
        previous->hide();
        previous->deleteLater();
    }
    // Sent when the new content is in place. The old widgets are hidden by then but may not be
    // deleted yet.
    Q_EMIT rebuilt();
}

// Builds the desktop page from top to bottom: heading, profile card, preferences, advanced and
// account sections. The profile card and the account section need a logged-in session. The session
// is copied once, so both checks see the same state.
QWidget* SettingsScreen::buildPage() {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const accounts::AuthState session =
        services_.auth != nullptr ? services_.auth->state() : accounts::AuthState{};
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SettingsPage"));
    // A plain child widget does not paint its palette's window colour by itself, so the fill has
    // to be switched on.
    page->setAutoFillBackground(true);
    QPalette background = page->palette();
    background.setColor(QPalette::Window, colors.background);
    page->setPalette(background);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kPageMaxWidth);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    centre->addWidget(column, 1, Qt::AlignTop | Qt::AlignHCenter);

    QLabel* heading = plainLabel(
        t("settings"),
        QStringLiteral("color: %1; font-size: 28px; font-weight: 700;").arg(cssColor(colors.textPrimary)),
        column);
    heading->setObjectName(QStringLiteral("SettingsHeading"));
    rows->addWidget(heading);
    rows->addSpacing(16);
    if (session.isLoggedIn) {
        rows->addWidget(pageProfileCard());
    }
    const QColor section = colors.textSecondary;
    const SettingsRowTexts darkTexts{t("darkMode"), t("darkModeSubtitle"), colors.textPrimary,
                                     colors.textSecondary};
    QWidget* darkRow = settingsToggleRow(look("dark_mode", colors.accent), darkTexts, darkModeSwitch());
    // Replaces the general name from the row builder. The compact form gives its rows the same
    // names, so a lookup by name works in both layouts.
    darkRow->setObjectName(QStringLiteral("SettingsDarkModeRow"));
    SettingsNavExtras languageExtras;
    // Without a configuration the locale is absent and the row shows "-".
    languageExtras.value = localeDisplayName(
        services_.configuration != nullptr ? services_.configuration->state().appLocale() : std::nullopt);
    languageExtras.valueColor = colors.textSecondary;
    languageExtras.chevron = true;
    languageExtras.chevronColor = colors.textSecondary;
    QWidget* languageRow =
        settingsNavRow(look("language", colors.accent),
                       {t("language"), t("languageSubtitle"), colors.textPrimary, colors.textSecondary},
                       languageExtras, [this] { showLanguagePicker(); });
    languageRow->setObjectName(QStringLiteral("SettingsLanguageRow"));
    rows->addWidget(settingsSectionLabel(t("settingsPreferencesSection"), section));
    rows->addWidget(settingsGroupCard({darkRow, languageRow}, colors.panel, colors.border));

    // Here the row is shown whatever the session says, and the access dialog decides after the
    // tap. The compact form lists it only when session.isDeveloper is set.
    SettingsNavExtras developerExtras;
    developerExtras.badge = t("developerRestrictedBadge");
    developerExtras.chevron = true;
    developerExtras.chevronColor = colors.textSecondary;
    QWidget* developerRow = settingsNavRow(
        look("developer_mode", kSettingsAmber),
        {t("developerOptions"), t("developerOptionsSubtitle"), kSettingsAmber, colors.textSecondary},
        developerExtras, [this] { runDeveloperEntry(); });
    developerRow->setObjectName(QStringLiteral("SettingsDeveloperRow"));
    rows->addWidget(settingsSectionLabel(t("settingsAdvancedSection"), section));
    rows->addWidget(settingsGroupCard({developerRow}, colors.panel, colors.border));

    if (session.isLoggedIn) {
        const QColor primary = theme.colorScheme.primary;
        // No subtitle and default extras: the row is just chip and title, without value, badge or
        // chevron.
        QWidget* logoutRow = settingsNavRow(look("logout", primary), {t("logoutButton"), {}, primary, {}}, {},
                                            [this] { showLogoutDialog(); });
        logoutRow->setObjectName(QStringLiteral("SettingsLogoutRow"));
        QWidget* deleteRow =
            settingsNavRow(look("delete", kDeleteRed), {t("deleteAccountButton"), {}, kDeleteRed, {}}, {},
                           [this] { showDeleteAccountDialog(); });
        deleteRow->setObjectName(QStringLiteral("SettingsDeleteRow"));
        rows->addWidget(settingsSectionLabel(t("settingsAccountSection"), section));
        rows->addWidget(settingsGroupCard({logoutRow, deleteRow}, colors.panel, colors.border));
    }
    rows->addStretch();
    return page;
}

// Same sections as the page in a tighter form for the dialog, with two differences in behaviour:
// the language is chosen in a drop-down inside the form instead of a second dialog, and the
// developer row sits among the preferences.
QWidget* SettingsScreen::buildCompact() {
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const accounts::AuthState session =
        services_.auth != nullptr ? services_.auth->state() : accounts::AuthState{};
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("SettingsCompact"));
    // The selector limits the rule to this widget; a bare declaration would be passed down to the
    // children as well.
    page->setStyleSheet(QStringLiteral("#SettingsCompact { background: transparent; }"));
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(20, 20, 20, 20);
    rows->setSpacing(0);
    if (session.isLoggedIn) {
        rows->addWidget(compactProfileCard());
    }
    const SettingsRowTexts darkTexts{t("darkMode"), {}, colors.dialogText, colors.textSecondary};
    QWidget* darkTile = settingsToggleRow(look("dark_mode", colors.accent), darkTexts, darkModeSwitch());
    darkTile->setObjectName(QStringLiteral("SettingsDarkModeRow"));

    // The tile stacks the usual row head over the drop-down, so the drop-down gets a line of its
    // own.
    auto* languageTile = new QWidget;
    languageTile->setObjectName(QStringLiteral("SettingsLanguageRow"));
    auto* languageColumn = new QVBoxLayout(languageTile);
    platform::ui::setLogicalMargins(languageColumn, languageTile, 0, 0, 16, 12);
    // The head has no control of its own, but settingsToggleRow() needs a widget to place, so it
    // gets an empty one.
    QWidget* languageHead =
        settingsToggleRow(look("language", colors.accent),
                          {t("language"), {}, colors.dialogText, colors.textSecondary}, new QWidget);
    languageColumn->addWidget(languageHead);
    QWidget* dropDown = localeDropDown();
    dropDown->setParent(languageTile);
    languageColumn->addWidget(dropDown);

    std::vector<QWidget*> preferences{darkTile, languageTile};
    // The card takes its rows from a vector because their number varies: two for most sessions,
    // three for a developer.
    if (session.isDeveloper) {
        QWidget* developerTile = settingsNavRow(
            look("developer_mode", kSettingsAmber),
            {t("developerOptions"), t("developerOptionsSubtitle"), colors.dialogText, colors.textSecondary},
            {}, [this] { runDeveloperEntry(); });
        developerTile->setObjectName(QStringLiteral("SettingsDeveloperRow"));
        preferences.push_back(developerTile);
    }
    rows->addWidget(settingsSectionLabel(t("settingsPreferencesSection"), colors.textSecondary));
    rows->addWidget(settingsGroupCard(preferences, colors.panel, colors.border));

    if (session.isLoggedIn) {
        QWidget* logoutTile =
            settingsNavRow(look("logout", colors.accent), {t("logoutButton"), {}, colors.dialogText, {}}, {},
                           [this] { showLogoutDialog(); });
        logoutTile->setObjectName(QStringLiteral("SettingsLogoutRow"));
        QWidget* deleteTile =
            settingsNavRow(look("delete", kDeleteRed), {t("deleteAccountButton"), {}, kDeleteRed, {}}, {},
                           [this] { showDeleteAccountDialog(); });
        deleteTile->setObjectName(QStringLiteral("SettingsDeleteRow"));
        rows->addWidget(settingsSectionLabel(t("settingsAccountSection"), colors.textSecondary));
        rows->addWidget(settingsGroupCard({logoutTile, deleteTile}, colors.panel, colors.border));
    }
    rows->addStretch();
    return page;
}

// Needs services_.auth, which it uses without a check; the builders reach it only for a logged-in
// session. The widget returned is the photo itself or, with `ring`, a frame that holds the photo,
// so callers must take the size from the result.
QWidget* SettingsScreen::photoCircle(int radius, int letterSize, bool ring) {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    const accounts::AuthState& session = services_.auth->state();
    const QString url =
        session.profilePicture ? QString::fromStdString(session.profilePicture->fileUrl) : QString();
    const QString uploaded =
        session.profilePicture ? QString::fromStdString(session.profilePicture->uploadedFileName) : QString();
    // Shows the initial of the client's name on the primary colour and is handed to the photo
    // circle as its fallback.
    auto* fallback = new AvatarCircle(radius);
    fallback->setObjectName(QStringLiteral("SettingsPhotoFallback"));
    fallback->setBackground(theme.colorScheme.primary);
    fallback->setFallback(
        AvatarCircle::initialOf(QString::fromStdString(session.clientName.value_or(std::string()))),
        letterSize, Qt::white);
    // Refreshes the profile once when the address has expired.
    auto* photo =
        new accounts::ProfilePhotoCircle(services_.auth, radius, url, fallback, theme.colorScheme.primary);
    photo->setObjectName(QStringLiteral("SettingsPhotoCircle"));
    // A new picture makes a new circle at once, not a cached old one.
    photo->setProperty("photoKey", url + QStringLiteral("_") + uploaded);
    if (!ring) {
        return photo;
    }
    constexpr int kRing = 3;
    auto* framed = new AvatarCircle(radius);
    framed->setObjectName(QStringLiteral("SettingsPhotoRing"));
    framed->setBackground(theme.colorScheme.primary);
    framed->setRing(theme.colorScheme.primary, kRing);
    // The photo becomes a child of the frame and is moved in by the ring's width, 3 pixels right
    // and down, so it does not cover the ring at the top and left.
    photo->setParent(framed);
    photo->move(kRing, kRing);
    return framed;
}

// During a photo change a spinner takes the place of the icon. The button stays enabled then, but
// a click has no effect, because changeProfilePhoto() returns while photoBusy_ is set.
QWidget* SettingsScreen::cameraButton() {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("SettingsCameraButton"));
    button->setFixedSize(30, 30);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 15px; border: none; }")
                              .arg(cssColor(theme.colorScheme.primary)));
    if (photoBusy_) {
        auto* inside = new QHBoxLayout(button);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->addWidget(new platform::ui::CircularSpinner(Qt::white, 2.0, 16, button), 0, Qt::AlignCenter);
    } else {
        button->setIcon(platform::ui::SvgIcon::icon(icon("camera_alt"), Qt::white, 16));
    }
    connect(button, &QToolButton::clicked, this, [this] { runPhotoChange(); });
    return button;
}

// Like photoCircle(), this needs services_.auth to be set. The session is held by reference and
// read only while the card is built; later changes arrive with the next rebuild.
QWidget* SettingsScreen::pageProfileCard() {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const accounts::AuthState& session = services_.auth->state();
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("SettingsProfileCard"));
    card->setStyleSheet(QStringLiteral("#SettingsProfileCard { background: %1; border-radius: 16px; }")
                            .arg(cssColor(colors.panel)));
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(20, 20, 20, 20);
    line->setSpacing(20);

    auto* photo = new QWidget(card);
    QWidget* circle = photoCircle(44, 32, true);
    circle->setParent(photo);
    // This box has no layout: its size is fixed to that of the circle and the parts are placed by
    // hand. The dot and the camera button become children after the circle and so lie on top of
    // it.
    photo->setFixedSize(circle->size());
    QWidget* online = dot(photo);
    // In a box 94 wide the dot starts at 78 and ends at 88, which leaves 6 pixels to the right,
    // the same as above it.
    online->move(photo->width() - 16, 6);
    QWidget* camera = cameraButton();
    camera->setParent(photo);
    // Puts the button's lower right corner on that of the box.
    camera->move(photo->width() - camera->width(), photo->height() - camera->height());
    line->addWidget(photo, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* nameLine = new QHBoxLayout;
    QLabel* name = plainLabel(
        orDash(session.clientName),
        QStringLiteral("color: %1; font-size: 20px; font-weight: 700;").arg(cssColor(colors.textPrimary)),
        card);
    name->setObjectName(QStringLiteral("SettingsProfileName"));
    nameLine->addWidget(name);
    nameLine->addWidget(dot(card), 0, Qt::AlignVCenter);
    nameLine->addStretch();
    column->addLayout(nameLine);
    QLabel* email =
        plainLabel(orDash(session.clientEmail),
                   QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(colors.textSecondary)), card);
    email->setObjectName(QStringLiteral("SettingsProfileEmail"));
    email->setWordWrap(true);
    // Limits the wrapped address to about two lines: with a line spacing of 17 the height is at
    // most 38, and what goes beyond is cut off.
    email->setMaximumHeight(email->fontMetrics().lineSpacing() * 2 + 4);
    column->addWidget(email);
    column->addSpacing(8);
    auto* change = new QPushButton(t("profileChangePhotoShort"), card);
    change->setObjectName(QStringLiteral("SettingsChangePhoto"));
    change->setCursor(Qt::PointingHandCursor);
    // The flag is read only while building, so each change of photoBusy_ must be followed by a
    // rebuild to reach this button.
    change->setEnabled(!photoBusy_);
    change->setIcon(platform::ui::SvgIcon::icon(icon("camera_alt"), theme.colorScheme.primary, 16));
    // A single arg() fills both places of %1, so text and border share the colour.
    change->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: 1px solid %1; "
                       "border-radius: 8px; padding: 6px 12px; }")
            .arg(cssColor(theme.colorScheme.primary)));
    connect(change, &QPushButton::clicked, this, [this] { runPhotoChange(); });
    column->addWidget(change, 0, Qt::AlignLeft);
    line->addLayout(column, 1);
    return card;
}

// The card for the dialog has no ring, dot or camera button, so the text button is the one way to
// change the photo here. It needs services_.auth as well.
QWidget* SettingsScreen::compactProfileCard() {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    const accounts::AuthState& session = services_.auth->state();
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("SettingsProfileCard"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    column->addWidget(photoCircle(48, 36, false), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    platform::ui::PlainLabel* name = plainLabel(
        orDash(session.clientName),
        QStringLiteral("color: %1; font-size: 18px; font-weight: 700;").arg(cssColor(colors.dialogText)),
        card);
    name->setObjectName(QStringLiteral("SettingsProfileName"));
    name->setLogicalAlignment(Qt::AlignCenter);
    column->addWidget(name);
    platform::ui::PlainLabel* email =
        plainLabel(orDash(session.clientEmail),
                   QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(colors.textSecondary)), card);
    email->setObjectName(QStringLiteral("SettingsProfileEmail"));
    email->setLogicalAlignment(Qt::AlignCenter);
    email->setWordWrap(true);
    column->addWidget(email);
    auto* change = new QPushButton(t("profileChangePhoto"), card);
    change->setObjectName(QStringLiteral("SettingsChangePhoto"));
    change->setFlat(true);
    change->setCursor(Qt::PointingHandCursor);
    change->setEnabled(!photoBusy_);
    change->setIcon(platform::ui::SvgIcon::icon(icon("camera_alt"), theme.colorScheme.primary, 16));
    change->setStyleSheet(QStringLiteral("color: %1;").arg(cssColor(theme.colorScheme.primary)));
    connect(change, &QPushButton::clicked, this, [this] { runPhotoChange(); });
    column->addWidget(change, 0, Qt::AlignHCenter);
    return card;
}

// Shows the user's explicit choice if there is one and otherwise whether the current theme is
// dark. A toggle goes to the configuration, whose listener then queues the rebuild.
QWidget* SettingsScreen::darkModeSwitch() {
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("SettingsDarkModeSwitch"));
    toggle->setAccent(AppColorsContext::appColorsOrLight(this).accent);
    const std::optional<bool> chosen =
        services_.configuration != nullptr ? services_.configuration->state().isDarkMode : std::nullopt;
    // Set before the signal is connected, so showing the initial state does not store it as a
    // choice of the user.
    toggle->setChecked(chosen.value_or(AppColorsContext::themeOrLight(this).isDark()));
    AppConfigurationCubit* configuration = services_.configuration;
    // The lambda holds the cubit pointer instead of `this`, and the connection ends with the
    // switch. Without a configuration the switch still moves, but nothing is stored.
    connect(toggle, &ToggleSwitch::toggled, toggle, [configuration](bool on) {
        if (configuration != nullptr) {
            configuration->updateDarkMode(on);
        }
    });
    return toggle;
}

QWidget* SettingsScreen::localeDropDown() {
    auto* box = new QComboBox;
    box->setObjectName(QStringLiteral("SettingsLanguageDropDown"));
    box->setMaxVisibleItems(12);
    for (const LocaleElement& entry : supportedLocaleList()) {
        box->addItem(entry.name);
    }
    const std::optional<std::size_t> current = supportedLocaleIndex(
        services_.configuration != nullptr ? services_.configuration->state().appLocale() : std::nullopt);
    // An index of -1 leaves the box without a selection when the locale is unset or has no entry.
    box->setCurrentIndex(current ? static_cast<int>(*current) : -1);
    AppConfigurationCubit* configuration = services_.configuration;
    // activated() fires only when the user picks an entry, not on setCurrentIndex(), so building
    // the box does not write a locale. The index is also the position in supportedLocaleList(),
    // because the entries were added in that order.
    connect(box, &QComboBox::activated, box, [configuration](int index) {
        if (configuration == nullptr || index < 0) {
            return;
        }
        configuration->updateLocale(
            appLocaleOf(supportedLocaleList()[static_cast<std::size_t>(index)].locale));
    });
    return box;
}

// A click handler cannot await, so the coroutine is spawned and runs on its own; the text labels
// the task.
void SettingsScreen::runPhotoChange() {
    platform::async::spawn(changeProfilePhoto(), "[Settings] profile photo");
}

void SettingsScreen::runDeveloperEntry() {
    platform::async::spawn(navigateToDeveloperOptions(), "[Settings] developer options");
}

// Runs one photo change at a time and shows its progress through photoBusy_. Failures are logged
// and end here; they do not reach the caller.
QCoro::Task<void> SettingsScreen::changeProfilePhoto() {
    if (photoBusy_) {
        co_return;
    }
    // The token is taken before the first wait, while the screen surely exists; it tells
    // afterwards whether that is still so.
    auto alive = lifetime_.token();
    photoBusy_ = true;
    scheduleRebuild();
    // Copied to a local because the logging below runs before the lifetime check and so must not
    // read a member.
    core::LoggerRepository* logger = services_.logger;
    std::optional<std::string> failure;
    // Anything thrown is caught and kept as text, so the code below runs in the failure case too
    // and the busy flag is reset.
    try {
        QCoro::Task<void> changing = services_.changeProfilePhoto(QPointer<QWidget>(this));
        co_await changing;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Logged before the lifetime check, so a failure is recorded even if the user has closed the
    // settings in the meantime.
    if (failure && logger != nullptr) {
        core::LogErrorDetails details;
        details.error = *failure;
        logger->error("Failed to update profile picture from settings", details);
    }
    // From here on members are used, which is allowed only while the screen exists.
    if (alive.gone("[Settings] profile photo")) {
        co_return;
    }
    photoBusy_ = false;
    scheduleRebuild();
}

// Asks for access first and navigates only when the dialog reports success. The two layouts leave
// differently: the page pushes a route on top of itself, while the compact form closes its dialog
// with a result.
QCoro::Task<void> SettingsScreen::navigateToDeveloperOptions() {
    auto alive = lifetime_.token();
    QCoro::Task<bool> prompting = DeveloperAccessDialog::prompt(
        QPointer<QWidget>(this), services_.developerAccessCode, services_.notices);
    const bool passed = co_await prompting;
    // The lifetime check must come before any use of `this`; a cancelled or failed prompt ends
    // here as well.
    if (alive.gone("[Settings] developer access") || !passed) {
        co_return;
    }
    // Looked up after the wait, so it reflects where the screen is now; it can be null if the
    // screen is not under a router.
    platform::ui::Router* router = platform::ui::Router::of(this);
    if (router == nullptr) {
        co_return;
    }
    if (useDesktopLayout_) {
        // The pushed page's task ends only when the page goes away; nobody waits for that.
        platform::async::spawn(router->push(paths::developerOptions), "[Settings] push developer options");
    } else {
        // kDeveloperOptionsResult tells whoever opened the dialog that the developer options were
        // chosen; this form pushes no page itself.
        router->pop(QVariant(QString::fromLatin1(SettingsDialog::kDeveloperOptionsResult)));
    }
}

void SettingsScreen::showLogoutDialog() {
    if (services_.auth == nullptr) {
        return;
    }
    // The qualification is needed: inside the class the plain name finds this member function,
    // which hides the free function of the same name.
    shell::showLogoutDialog(platform::ui::Router::of(this), AppColorsContext::themeOrLight(this), services_);
}

void SettingsScreen::showDeleteAccountDialog() {
    if (services_.auth == nullptr) {
        return;
    }
    // Qualified for the same reason as in showLogoutDialog().
    shell::showDeleteAccountDialog(platform::ui::Router::of(this), AppColorsContext::themeOrLight(this),
                                   services_);
}

// Used by the language row of the page layout. show() takes the configuration by reference, so
// without one there is nothing to open.
void SettingsScreen::showLanguagePicker() {
    if (services_.configuration == nullptr) {
        return;
    }
    platform::async::spawn(LanguagePicker::show(QPointer<QWidget>(this), *services_.configuration),
                           "[Settings] language picker");
}

}  // namespace tandrell::shell
