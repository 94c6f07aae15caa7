/*
 * Shows the picked picture in a crop view between a title bar and a row of buttons, and closes its
 * dialog with the encoded result. Pressing apply marks the screen busy, takes the cropped image on
 * the window's thread, encodes it on a pool thread and resumes on the application's thread. The
 * busy flag keeps a second apply or a cancel from cutting in meanwhile. Since the screen can be
 * destroyed during that wait, its members are touched afterwards only once the lifetime token has
 * been asked. Texts and colours are set in one place, run again on a language or palette change.
 */
#include "accounts/profile_picture_crop_screen.h"

#include "accounts/crop_view.h"
#include "accounts/profile_photo_encoding.h"
#include "platform/async/completion.h"
#include "platform/async/spawn.h"
#include "platform/http/http_error.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/language_change.h"
#include "platform/ui/plain_label.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"
#include "shell/widgets/conditional_loader.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtCore/QCoreApplication>
#include <QtCore/QThreadPool>

namespace tandrell::accounts {

// Keeps just the image of the decode and drops tooLargeBeyond; a caller that wants to report a
// refused size decodes first and uses the other constructor.
ProfilePictureCropScreen::ProfilePictureCropScreen(QByteArray imageBytes, platform::ui::DialogHandle handle,
                                                   CropEncoder encoder, QWidget* parent)
    : ProfilePictureCropScreen(decodeProfilePicture(imageBytes).image, handle, std::move(encoder), parent) {}

ProfilePictureCropScreen::ProfilePictureCropScreen(QImage picture, platform::ui::DialogHandle handle,
                                                   CropEncoder encoder, QWidget* parent)
    : QWidget(parent), handle_(handle), encoder_(std::move(encoder)) {
    setObjectName(QStringLiteral("ProfilePictureCropScreen"));
    // With an encoder always set, the worker can call it without a test. The lambda picks the
    // image overload of encodeProfileJpeg, which a bare function name would leave ambiguous.
    if (!encoder_) {
        encoder_ = [](const QImage& image) {
            return encodeProfileJpeg(image);
        };
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(12);

    auto* bar = new QHBoxLayout;
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("CropCloseButton"));
    close_->setAutoRaise(true);
    connect(close_, &QToolButton::clicked, this, &ProfilePictureCropScreen::cancel);
    bar->addWidget(close_);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    title_ = new platform::ui::PlainLabel(this);
    title_->setObjectName(QStringLiteral("CropTitle"));
    hint_ = new platform::ui::PlainLabel(this);
    hint_->setObjectName(QStringLiteral("CropHint"));
    titles->addWidget(title_);
    titles->addWidget(hint_);
    bar->addLayout(titles, 1);
    column->addLayout(bar);

    crop_ = new CropView(std::move(picture), this);
    column->addWidget(crop_, 1);

    auto* bottom = new QHBoxLayout;
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("CropCancelButton"));
    cancel_->setFlat(true);
    cancel_->setCursor(Qt::PointingHandCursor);
    connect(cancel_, &QPushButton::clicked, this, &ProfilePictureCropScreen::cancel);
    bottom->addWidget(cancel_);
    bottom->addStretch();
    apply_ = makeLoaderButton(this, {});
    apply_.button->setObjectName(QStringLiteral("CropApplyButton"));
    apply_.label->setObjectName(QStringLiteral("CropApplyLabel"));
    apply_.button->setFixedWidth(160);
    // The click handler cannot await, so the coroutine is handed to spawn, with a label naming it.
    connect(apply_.button, &QPushButton::clicked, this,
            [this] { platform::async::spawn(apply(), "[ProfilePictureCropScreen] apply"); });
    bottom->addWidget(apply_.button);
    column->addLayout(bottom);

    platform::ui::onLanguageChange(this, [this] { retranslate(); });
}

ProfilePictureCropScreen::~ProfilePictureCropScreen() = default;

QString ProfilePictureCropScreen::t(const char* key) const {
    return shell::I18nContextX::t(this, QString::fromLatin1(key));
}

void ProfilePictureCropScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && title_ != nullptr) {
        retranslate();
    }
}

// Rebuilds everything that depends on language or theme. The setPalette call raises a
// PaletteChange itself, which leads back here through changeEvent; this ends once the background
// comes out the same, as Qt sends no event for an unchanged palette.
void ProfilePictureCropScreen::retranslate() {
    const ScreenColors colors = screenColors(this);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.background);
    setPalette(palette);
    close_->setIcon(
        platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_close.svg"), colors.onSurface, 24));
    close_->setToolTip(t("cancelButton"));
    title_->setText(t("profileCropTitle"));
    title_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 18px; font-weight: 600;").arg(cssColor(colors.onSurface)));
    hint_->setText(t("profileCropHint"));
    hint_->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(withAlpha(colors.onSurface, 0.6))));
    cancel_->setText(t("cancelButton"));
    cancel_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; font-size: 15px; padding: 0 12px; }"
                       " QPushButton:disabled { color: %2; }")
            .arg(cssColor(colors.accent), cssColor(colors.inactiveItem)));
    apply_.label->setText(t("profileCropApply"));
    styleLoaderButton(apply_, LoaderButtonStyle{44, colors.accent, withAlpha(colors.accent, 0.6), 15});
}

// Closes without a value, which the opener reads as no picture. While busy it does nothing, so the
// route is still open when the encoded bytes arrive.
void ProfilePictureCropScreen::cancel() {
    if (!busy_) {
        handle_.close();
    }
}

void ProfilePictureCropScreen::setBusy(bool busy) {
    busy_ = busy;
    close_->setEnabled(!busy);
    cancel_->setEnabled(!busy);
    apply_.button->setEnabled(!busy);
    apply_.loader->setLoading(busy);
}

// Without a notice host above this widget the message is dropped.
void ProfilePictureCropScreen::showError(const QString& message) {
    if (auto* host = platform::ui::FloatingNoticeHost::of(this)) {
        host->show(shell::appSnackBar(message));
    }
}

// Ends in one of three ways: closed with the bytes, still open with an error and ready for another
// try, or silently when the screen has gone. applyFinished is emitted in the first two, but not
// when the call is turned away as busy.
QCoro::Task<void> ProfilePictureCropScreen::apply() {
    // Taken before the first suspension, while the screen surely exists.
    auto alive = lifetime_.token();
    if (busy_) {
        co_return;
    }
    setBusy(true);
    QImage cropped = crop_->cropped();
    // The worker gets its own copy, so it does not reach into a screen that may be destroyed while
    // it runs.
    const CropEncoder encoder = encoder_;
    try {
        // A large picture is encoded away from the window's thread; the result comes back through the loop
        // (awaiting the pool's future directly lost a result that came in early on a busy machine).
        platform::async::Completion<std::optional<QByteArray>> encoded;
        // An exception must not leave a pool task, so it is caught here, carried over as a pointer
        // and thrown again at the await.
        QThreadPool::globalInstance()->start([encoder, cropped, encoded]() mutable {
            std::optional<QByteArray> result;
            std::exception_ptr failure;
            try {
                result = encoder(cropped);
            } catch (...) {
                failure = std::current_exception();
            }
            // Queued on the application object rather than on the screen: the completion is then
            // settled on the application's thread, and also when the screen is already gone, so
            // the waiting coroutine is resumed either way.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [encoded = std::move(encoded), result = std::move(result), failure]() mutable {
                    if (failure) {
                        encoded.fail(failure);
                    } else {
                        encoded.succeed(std::move(result));
                    }
                },
                Qt::QueuedConnection);
        });
        QCoro::Task<std::optional<QByteArray>> encoding = encoded.wait();
        const std::optional<QByteArray> bytes = co_await encoding;
        if (alive.gone("[ProfilePictureCropScreen] apply")) {
            co_return;
        }
        // An encoder that gives nothing, or an empty array, counts as a failure: the message is
        // shown and the common end below clears the busy state.
        if (!bytes || bytes->isEmpty()) {
            showError(t("profileCropError"));
        } else {
            cropped = QImage();
            // The state is reset and the signal sent before the close, because closing the route
            // may take the screen with it. Nothing after the close touches a member.
            setBusy(false);
            Q_EMIT applyFinished();
            handle_.close(QVariant(*bytes));
            co_return;
        }
    } catch (...) {
        // Asked again because the exception may have come out of the await, before the check above
        // was reached.
        if (!alive.gone("[ProfilePictureCropScreen] apply failure")) {
            showError(t("profileCropError") + QStringLiteral(": ") +
                      platform::http::describeFailure(std::current_exception()));
        }
    }
    cropped = QImage();
    if (!alive.gone("[ProfilePictureCropScreen] apply end")) {
        setBusy(false);
        Q_EMIT applyFinished();
    }
}

}  // namespace tandrell::accounts
