/*
 * Builds a settings page of three action rows and runs the coroutine behind each row's button.
 * Rows hold no live data: a change of configuration, language, palette or parent leads to
 * rebuild(), which discards the whole body and makes a new one from the current state. A click
 * spawns a handler that opens a dialog and suspends, so the page may be gone when the handler
 * resumes; each handler therefore takes a lifetime token first and tests it before touching
 * members again. Services are plain pointers that may be null, and results are reported through
 * the notices holder.
 */
#include "root/settings/developer_options_screen.h"

#include "accounts/auth_cubit.h"
#include "core/api/dio_client.h"
#include "platform/async/spawn.h"
#include "platform/system/secure_store.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/router.h"
#include "platform/ui/svg_icon.h"
#include "root/settings/confirmation_dialog.h"
#include "root/settings/developer_endpoints.h"
#include "root/settings/endpoint_dialog.h"
#include "shell/config/app_configuration_cubit.h"
#include "shell/i18n/translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {
namespace {

// The secure-store entries of the remembered sign-in, cleared in this order.
const char* const kRememberedSignIn[] = {accounts::secure_keys::kRememberMe,
                                         accounts::secure_keys::kSavedEmail,
                                         accounts::secure_keys::kSavedPassword};

QString tokenRowTitle() {
    return QStringLiteral("Corrupt auth tokens (debug)");
}

// Does nothing without a notices holder, so callers need no null test of their own. The type is a
// plain word: "info", "success" or "error" here.
void notify(UiNotificationCubit* notices, const char* type, const QString& message) {
    if (notices != nullptr) {
        notices->notify(QString::fromLatin1(type), message);
    }
}

}  // namespace

// Makes only the empty outer layout; the body comes from rebuild(). Until the first rebuild body_
// is null, and changeEvent uses that to ignore events that arrive during construction.
DeveloperOptionsScreen::DeveloperOptionsScreen(DeveloperOptionsServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("DeveloperOptionsScreen"));
    setAutoFillBackground(true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The endpoint subtitle is computed once per build, so a new URL shows only after another
    // rebuild.
    if (services_.configuration != nullptr) {
        configurationChanges_ =
            services_.configuration->listen([this](const AppConfigurationState&) { rebuild(); });
    }
    // Translated texts are fixed when the rows are made, so a language change needs new rows as
    // well.
    platform::ui::onLanguageChange(this, [this] { rebuild(); });
}

DeveloperOptionsScreen::~DeveloperOptionsScreen() = default;

// A function set in the services wins; otherwise the API client's own default is used. The
// subtitle and the dialog both ask here, so they agree on what counts as the default.
QString DeveloperOptionsScreen::configuredDefault() const {
    return services_.configuredDefault ? services_.configuredDefault() : core::DioClient::defaultBaseUrl();
}

void DeveloperOptionsScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Placed in the view tree, the page takes the theme and the router it is shown with.
    if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange) &&
        body_ != nullptr) {
        // Deferred to the event loop because rebuild() itself calls setPalette, which can raise
        // PaletteChange in the middle of a build; a direct call would then enter rebuild() again
        // before the new body exists. The timer's context object and the guarded pointer both drop
        // the call if the page is destroyed first.
        QPointer<DeveloperOptionsScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self) {
                self->rebuild();
            }
        });
    }
}

// Replaces the body as a whole instead of updating labels. Pointers to widgets inside the old
// body, such as one obtained from endpointSubtitle() earlier, must not be kept across this call.
void DeveloperOptionsScreen::rebuild() {
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    // Only the window colour is changed, on a copy of the current palette. A new colour leads to
    // one more queued rebuild when a body already exists; that pass sets the same colour again, so
    // the cycle ends there.
    QPalette page = palette();
    page.setColor(QPalette::Window, colors.background);
    setPalette(page);
    // deleteLater keeps the old widgets alive until control returns to the event loop, in case
    // code belonging to them is still running. Hiding them at once keeps the old and new bodies
    // from sharing the layout's space in the meantime.
    if (body_ != nullptr) {
        body_->hide();
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTitleBar());

    const auto t = [this](const QString& key, const TranslationParams& params) {
        return I18nContextX::t(this, key, params);
    };
    // Without a configuration holder the page still builds: it is described as having no override,
    // and the subtitle shows the configured default.
    const std::optional<std::string> apiUrl =
        services_.configuration != nullptr ? services_.configuration->state().apiUrl : std::nullopt;
    const QString subtitle = endpointSubtitleLines(apiUrl, configuredDefault(), t).join(QLatin1Char('\n'));
    auto* list = new QWidget(body_);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    // Captures by reference the list, its layout and the colours, all locals of this build, so it
    // must not be stored or called later.
    const auto divider = [&] {
        auto* line = new QFrame(list);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(colors.border)));
        rows->addWidget(line);
    };
    // The one row that passes a label slot: endpointSubtitle_ is pointed at the new label on each
    // build, so it does not stay on the one being deleted.
    rows->addWidget(actionRow("http", t(QStringLiteral("developerApiEndpoint"), {}), subtitle,
                              &endpointSubtitle_, t(QStringLiteral("developerSelect"), {}), [this] {
                                  platform::async::spawn(handleApiSelection(), "[DeveloperOptions] endpoint");
                              }));
    divider();
    // The two debug rows use literal English texts instead of translation keys, and pass no label
    // slot.
    rows->addWidget(actionRow(
        "key_off", tokenRowTitle(),
        QStringLiteral("Overwrites access & refresh tokens with invalid values. Does NOT log out now — fully "
                       "restart the app to verify the startup auto-logout routes to the login screen."),
        nullptr, QStringLiteral("Corrupt"),
        [this] { platform::async::spawn(handleCorruptTokens(), "[DeveloperOptions] corrupt tokens"); }));
    divider();
    rows->addWidget(actionRow(
        "no_accounts", QStringLiteral("Clear saved login credentials (debug)"),
        QStringLiteral(
            "Removes Remember-Me email/password so the splash silent re-auth can no longer log you back "
            "in after a forced logout."),
        nullptr, QStringLiteral("Clear"), [this] {
            platform::async::spawn(handleClearSavedCredentials(), "[DeveloperOptions] clear credentials");
        }));
    column->addWidget(list);
    column->addStretch();
    layout_->addWidget(body_);
    // Emitted last, when the new body is in the layout and endpointSubtitle_ already points into
    // it, so a listener can read the finished page.
    Q_EMIT rebuilt();
}

QWidget* DeveloperOptionsScreen::buildTitleBar() {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    // Created without a parent; adding it to the body's column in rebuild() gives it one, so it is
    // deleted together with that body.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("DeveloperOptionsTitleBar"));
    bar->setFixedHeight(56);
    // The selector names this one frame, so the background does not spread to the button and title
    // inside it.
    bar->setStyleSheet(QStringLiteral("#DeveloperOptionsTitleBar { background: %1; }")
                           .arg(cssColor(theme.appBar.background)));
    auto* line = new QHBoxLayout(bar);
    platform::ui::setLogicalMargins(line, bar, 8, 0, 16, 0);
    platform::ui::Router* router = platform::ui::Router::of(this);
    // The back button appears only when there is a page to return to. Otherwise 8 pixels of
    // spacing stand in: with the 8 pixel start margin the title begins 16 pixels in, equal to the
    // end margin.
    if (router != nullptr && router->canPop()) {
        auto* back = new QToolButton(bar);
        back->setObjectName(QStringLiteral("DeveloperOptionsBack"));
        back->setAutoRaise(true);
        platform::ui::setDirectionalIcon(back, QStringLiteral(":/icons/filled_arrow_back.svg"),
                                         theme.appBar.titleColor, 22);
        // The router is held by a guarded pointer, so a click after its destruction does nothing.
        QPointer<platform::ui::Router> owner = router;
        connect(back, &QToolButton::clicked, back, [owner] {
            if (owner) {
                owner->pop();
            }
        });
        line->addWidget(back);
    } else {
        line->addSpacing(8);
    }
    auto* title =
        new platform::ui::PlainLabel(I18nContextX::t(this, QStringLiteral("developerOptions")), bar);
    title->setObjectName(QStringLiteral("DeveloperOptionsTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                             .arg(cssColor(theme.appBar.titleColor))
                             .arg(theme.appBar.titlePixelSize));
    line->addWidget(title);
    line->addStretch();
    return bar;
}

// The icon name serves twice: "http" loads ":/icons/filled_http.svg" and names the button
// "DeveloperAction_http". Two rows with the same icon would therefore have buttons with the same
// object name. The returned row has no parent until the caller adds it to a layout.
QWidget* DeveloperOptionsScreen::actionRow(const char* iconName, const QString& title,
                                           const QString& subtitle, QLabel** subtitleLabel,
                                           const QString& button, std::function<void()> action) {
    const AppColorsExtension& colors = AppColorsContext::appColorsOrLight(this);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("DeveloperOptionsRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 14, 20, 14);
    line->setSpacing(16);
    auto* glyph = new QLabel(row);
    glyph->setPixmap(platform::ui::SvgIcon::pixmap(
        QStringLiteral(":/icons/filled_%1.svg").arg(QLatin1String(iconName)), colors.textSecondary, 24));
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = new platform::ui::PlainLabel(title, row);
    heading->setStyleSheet(
        QStringLiteral("color: %1; font-size: 15px; font-weight: 600;").arg(cssColor(colors.textPrimary)));
    texts->addWidget(heading);
    auto* under = new platform::ui::PlainLabel(subtitle, row);
    under->setWordWrap(true);
    under->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(colors.textSecondary)));
    texts->addWidget(under);
    // A caller that wants the subtitle label back passes a slot; that label also gets the
    // endpoint's object name, so at most one row should ask for it.
    if (subtitleLabel != nullptr) {
        under->setObjectName(QStringLiteral("DeveloperEndpointSubtitle"));
        *subtitleLabel = under;
    }
    // The stretch factor gives the texts all the width that icon and button leave, which is what
    // the subtitle wraps within.
    line->addLayout(texts, 1);
    auto* tonal = new QPushButton(button, row);
    tonal->setObjectName(QStringLiteral("DeveloperAction_") + QLatin1String(iconName));
    tonal->setCursor(Qt::PointingHandCursor);
    // The button's background is the accent colour at 14 percent opacity, under text in the full
    // accent colour.
    QColor tint = colors.accent;
    tint.setAlphaF(0.14F);
    tonal->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 18px; "
                       "padding: 8px 18px; font-weight: 600; }")
            .arg(cssColor(tint), cssColor(colors.accent)));
    // The button is also the connection's context, so the action is dropped with its row. Actions
    // capture the page, which owns the row and so outlives it.
    connect(tonal, &QPushButton::clicked, tonal, [action = std::move(action)] { action(); });
    line->addWidget(tonal, 0, Qt::AlignVCenter);
    return row;
}

// Runs in a fixed order: ask, compare, sign out, then switch the URL. It suspends twice, in the
// dialog and in the sign-out, and after the second no member of the page may be used.
QCoro::Task<void> DeveloperOptionsScreen::handleApiSelection() {
    auto alive = lifetime_.token();
    if (services_.configuration == nullptr) {
        co_return;
    }
    // Read once, so that the option list and the initial choice are derived from the same default.
    const QString configured = configuredDefault();
    const auto t = [this](const QString& key, const TranslationParams& params) {
        return I18nContextX::t(this, key, params);
    };
    const std::optional<std::string> current = services_.configuration->state().apiUrl;
    std::vector<EndpointOption> options = endpointOptions(configured, t);
    EndpointChoice initial = initialEndpointChoice(options, current, configured);
    QCoro::Task<std::optional<QString>> prompting =
        EndpointDialog::prompt(QPointer<QWidget>(this), std::move(options), std::move(initial));
    const std::optional<QString> chosen = co_await prompting;
    // Cancelling yields no value and ends here like a vanished page: no notice, no sign-out, no
    // change.
    if (alive.gone("[DeveloperOptions] endpoint dialog") || !chosen) {
        co_return;
    }
    const QString result = chosen->trimmed();
    // A missing override compares as an empty string. The comparison is by exact text after
    // trimming: surrounding spaces make no difference, but an added trailing slash counts as a new
    // endpoint and leads to the sign-out below.
    const QString before =
        QString::fromStdString(services_.configuration->state().apiUrl.value_or(std::string()));
    if (result == before) {
        notify(services_.notices, "info", t(QStringLiteral("developerApiEndpointUnchanged"), {}));
        co_return;
    }
    // Translated now because t reads this widget, which may not exist after the sign-out. The two
    // holders are copied into locals for the same reason: services_ is a member and goes with the
    // page.
    const QString updated = t(QStringLiteral("developerApiEndpointUpdated"), {});
    AppConfigurationCubit* configuration = services_.configuration;
    UiNotificationCubit* notices = services_.notices;
    // Signed out on the old server first: its token removal and the bearer token it carries stay there. The
    // remembered password goes too: the next start must not send it to the new server unasked.
    if (services_.auth != nullptr) {
        QCoro::Task<void> signOut = services_.auth->logoutByUser();
        co_await signOut;
    }
    // The sign-out replaced this page with "/login"; the holders outlive it.
    configuration->updateApiUrl(result.isEmpty() ? std::nullopt
                                                 : std::optional<std::string>(result.toStdString()));
    notify(notices, "success", updated);
}

// Not a coroutine itself: it hands the dialog's task to the caller to await. The confirm button
// closes the dialog with true, and the theme's error colour is passed along for it.
QCoro::Task<bool> DeveloperOptionsScreen::confirm(ConfirmationTexts texts) {
    const AppTheme& theme = AppColorsContext::themeOrLight(this);
    return ConfirmationDialog::show(
        platform::ui::Router::of(this), theme, std::move(texts), theme.colorScheme.error, true,
        [](ConfirmationDialog* dialog) { dialog->handle().close(QVariant(true)); });
}

QCoro::Task<void> DeveloperOptionsScreen::handleCorruptTokens() {
    auto alive = lifetime_.token();
    // A missing account holder is treated like a signed-out user: the same notice, and no dialog.
    if (services_.auth == nullptr || !services_.auth->state().isLoggedIn) {
        notify(services_.notices, "info", QStringLiteral("Not logged in — nothing to corrupt."));
        co_return;
    }
    QCoro::Task<bool> asking =
        confirm({QStringLiteral("Corrupt auth tokens?"),
                 QStringLiteral("This overwrites the access and refresh tokens with invalid "
                                "values. It does NOT log out now — fully restart (kill and "
                                "relaunch) the app to verify the startup auto-logout routes "
                                "you to the login screen."),
                 QStringLiteral("Corrupt"), false});
    const bool confirmed = co_await asking;
    // Past this test the page exists and nothing below suspends, so services_ can be used
    // directly.
    if (alive.gone("[DeveloperOptions] corrupt confirmation") || !confirmed) {
        co_return;
    }
    services_.auth->updateTokens(std::string(kCorruptAccessToken), std::string(kCorruptRefreshToken));
    notify(services_.notices, "success",
           QStringLiteral("Tokens corrupted. Fully restart the app to test auto-logout."));
}

// Asks first, then removes the remembered entries one after another. The removals suspend too, but
// from then on the code works only with locals, so they go on even if the page closes.
QCoro::Task<void> DeveloperOptionsScreen::handleClearSavedCredentials() {
    auto alive = lifetime_.token();
    QCoro::Task<bool> asking =
        confirm({QStringLiteral("Clear saved login credentials?"),
                 QStringLiteral("Removes the Remember-Me email and password from secure "
                                "storage. After this, the splash silent re-auth can no longer "
                                "log you back in automatically following a forced logout."),
                 QStringLiteral("Clear"), false});
    const bool confirmed = co_await asking;
    if (alive.gone("[DeveloperOptions] clear confirmation") || !confirmed) {
        co_return;
    }
    // The notices go to the holder, which outlives this page.
    UiNotificationCubit* notices = services_.notices;
    // Without a store there is nothing to remove, and the handler ends without a notice.
    platform::system::SecureStore* store = services_.secureStore;
    if (store == nullptr) {
        co_return;
    }
    std::optional<std::string> failure;
    for (const char* key : kRememberedSignIn) {
        try {
            QCoro::Task<void> removal = store->remove(QString::fromLatin1(key));
            co_await removal;
        } catch (const std::exception& error) {
            // The message is copied because what() points into the exception, which does not
            // outlast the handler.
            failure = error.what();
        }
        // Stops at the first failure, and entries removed before it stay removed. If the second
        // removal fails, the first entry is gone, the third is not tried, and the error notice
        // replaces the success one.
        if (failure) {
            break;
        }
    }
    if (failure) {
        notify(notices, "error",
               QStringLiteral("Failed to clear saved credentials: ") + QString::fromStdString(*failure));
        co_return;
    }
    notify(notices, "success", QStringLiteral("Saved credentials cleared. Silent re-auth is now disabled."));
}

}  // namespace tandrell::shell
