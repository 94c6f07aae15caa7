/*
 * Builds the black frame shared by the full-screen previews and carries a save from click to
 * notice. The download control spawns save(), which resolves the folder, leaves the transfer to
 * the subclass's saveInto and turns its result into one notice followed by saveFinished. Escape is
 * routed through the back button, so both ways out emit closeRequested first and then run the
 * close callback if one was given.
 */
#include "chat/screens/attachments/preview_frame.h"

#include "chat/screens/attachments/media_downloads.h"
#include "chat/screens/header/header_style.h"
#include "platform/async/spawn.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/media_fetcher.h"
#include "platform/ui/svg_icon.h"
#include "shell/i18n/translations.h"
#include "shell/notices/app_snack_bar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {
namespace {

constexpr int kBarHeight = 56;
constexpr int kIconSize = 24;

QToolButton* barButton(QWidget* parent, const QString& icon, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(platform::ui::SvgIcon::icon(icon, Qt::white, kIconSize));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(40, 40);
    button->setStyleSheet(
        QStringLiteral("QToolButton { border: none; background: transparent; }"
                       "QToolButton:hover { background: rgba(255,255,255,40);"
                       " border-radius: 20px; }"));
    return button;
}

}  // namespace

PreviewFrame::PreviewFrame(PreviewServices services, bool canSave, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setAutoFillBackground(false);
    // Strong focus lets the frame take keyboard focus, without which keyPressEvent would not see
    // Escape.
    setFocusPolicy(Qt::StrongFocus);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 8, 0);
    back_ = barButton(bar, QStringLiteral(":/icons/filled_arrow_back.svg"), QStringLiteral("back"));
    setBackArrow(back_, Qt::white);
    row->addWidget(back_);
    row->addStretch(1);
    // Without canSave the pointer stays null, so callers of saveButton() have to expect none.
    if (canSave) {
        save_ = barButton(bar, QStringLiteral(":/icons/filled_download.svg"), QStringLiteral("save"));
        row->addWidget(save_);
        connect(save_, &QToolButton::clicked, this,
                [this] { platform::async::spawn(save(), "preview save"); });
    }
    column_->addWidget(bar);
    connect(back_, &QToolButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        if (services_.close)
            services_.close();
    });
}

platform::ui::MediaFetcher& PreviewFrame::fetcher() const {
    return services_.fetcher ? *services_.fetcher : platform::ui::MediaFetcher::instance();
}

void PreviewFrame::setContent(QWidget* content) {
    // The stretch of 1 hands the content all the height left over by the fixed 56 pixel bar.
    column_->addWidget(content, 1);
}

void PreviewFrame::showNotice(const QString& text) {
    if (auto* host = platform::ui::FloatingNoticeHost::of(this))
        host->show(shell::appSnackBar(text));
    // Emitted even when no host was found, so listeners get the text whether or not it could be
    // displayed.
    Q_EMIT noticeShown(text);
}

QString PreviewFrame::t(const QString& key, const QString& name, const QString& value) const {
    shell::TranslationParams params;
    if (!name.isEmpty())
        params.emplace_back(name, value);
    return shell::I18nContextX::t(this, key, params);
}

QCoro::Task<void> PreviewFrame::save() {
    // Taken before the first suspension: the frame may be destroyed while the transfer runs, and
    // the token outlives it.
    auto alive = lifetime_.token();
    const auto folder = MediaDownloads::folder(services_.downloads);
    if (!folder) {
        showNotice(t(QStringLiteral("storagePermissionDenied")));
        Q_EMIT saveFinished();
        co_return;
    }
    // Stays empty both when saveInto gives nothing and when it throws, so the two failures end in
    // the same downloadFailed notice.
    std::optional<QString> target;
    try {
        QCoro::Task<std::optional<QString>> saving = saveInto(*folder);
        target = co_await saving;
    } catch (const std::exception&) {
    }
    // Has to come before anything that touches a member. Once the frame has gone, neither the
    // notice nor saveFinished is sent.
    if (alive.gone("preview save"))
        co_return;
    showNotice(target ? t(QStringLiteral("downloadedTo"), QStringLiteral("filePath"), *target)
                      : t(QStringLiteral("downloadFailed")));
    Q_EMIT saveFinished();
}

void PreviewFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void PreviewFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        back_->click();
        return;
    }
    // Other keys go to the base class, which ignores them so that a parent widget can handle them.
    QWidget::keyPressEvent(event);
}

}  // namespace tandrell::chat::screens
