/*
 * Builds a header band and a scrolling panel, and keeps the panel's top at the header's measured
 * height. Showing, collapsing or a layout request from the header first calls layoutParts(false),
 * which sizes the header at once, and then requestSync(), which measures it after a frame. If the
 * height differs from `evaluator_.height`, the new value is stored and rebuild() slides the panel
 * there. layoutParts() reads that stored height as the panel's top, so until the measurement the
 * panel stays at the old place.
 */
#include "shell/widgets/onboarding_layout.h"

#include "platform/async/spawn.h"
#include "platform/ui/frame_hooks.h"
#include "platform/ui/language_change.h"
#include "platform/ui/reading_direction.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/app_logo.h"
#include "shell/widgets/settings_dialog.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::shell {

namespace {

constexpr int kSettingsIconSize = 20;
constexpr int kSettingsButtonSize = 36;
constexpr int kBackIconSize = 24;

// A widget outside a themed tree gets the light palette, so painting does not end in an exception.
const AppColorsExtension& colorsOf(const QWidget* widget) {
    try {
        return AppColorsContext::appColors(widget);
    } catch (const MissingThemeError&) {
        return lightAppColorExtension();
    }
}

// Paints one palette colour, optionally with rounded top corners.
class Surface : public QWidget {
public:
    // Takes a pointer to a palette member instead of a colour, so each paint looks the value up
    // again and follows a changed palette.
    Surface(QColor AppColorsExtension::*colour, int topRadius, QWidget* parent)
        : QWidget(parent), colour_(colour), topRadius_(topRadius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour = colorsOf(this).*colour_;
        if (topRadius_ == 0) {
            painter.fillRect(rect(), colour);
            return;
        }
        // The bottom corners reach below the widget, so only the top two are rounded.
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, width(), height() + topRadius_), topRadius_, topRadius_);
        painter.fillPath(path, colour);
    }

private:
    QColor AppColorsExtension::*colour_;
    int topRadius_;
};

}  // namespace

void WidgetHeightEvaluator::postSyncer(QWidget* owner, std::function<void()> rebuild) {
    // The callback holds a bare `this`, so the evaluator must live as long as the callback can
    // run. Here it is a member of the owner.
    platform::ui::FrameHooks::afterNextFrame(owner, [this, rebuild = std::move(rebuild)] {
        if (!key || !key->isVisible()) {
            return;
        }
        const double measured = key->height();
        if (measured != height) {
            // Stored before the call because rebuild() places the panel by this value. An equal
            // height ends the cycle without a rebuild.
            height = measured;
            rebuild();
        }
    });
}

OnboardingLayout::OnboardingLayout(QWidget* child, HeaderBuilder headerBuilder, bool collapsed,
                                   std::optional<QMargins> contentPadding, QWidget* parent)
    : QWidget(parent), child_(child), collapsed_(collapsed) {
    buildPanel(contentPadding);
    buildHeader(headerBuilder);
    // Needs the header, so it comes after buildHeader(); updateBackButton() likewise needs both
    // buttons to exist.
    evaluator_.key = header_;
    header_->installEventFilter(this);
    updateBackButton();
}

void OnboardingLayout::buildHeader(const HeaderBuilder& headerBuilder) {
    header_ = new Surface(&AppColorsExtension::headerBackground, 0, this);
    header_->setObjectName(QStringLiteral("onboardingHeader"));
    auto* column = new QVBoxLayout(header_);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    back_ = new QToolButton(header_);
    back_->setAutoRaise(true);
    back_->setIconSize(QSize(kBackIconSize, kBackIconSize));
    back_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(back_, &QToolButton::clicked, this, [this] {
        if (auto* router = platform::ui::Router::of(this)) {
            router->pop();
        }
    });
    row->addWidget(back_);
    logo_ = new AppLogo(120, 35, true, header_);
    row->addWidget(logo_);
    row->addStretch(1);
    settings_ = new QToolButton(header_);
    settings_->setFixedSize(kSettingsButtonSize, kSettingsButtonSize);
    settings_->setIconSize(QSize(kSettingsIconSize, kSettingsIconSize));
    // White 14 % behind the icon.
    settings_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px;"
                                            " background-color: rgba(255, 255, 255, 36); }")
                                 .arg(kSettingsButtonSize / 2));
    connect(settings_, &QToolButton::clicked, this,
            [this] { platform::async::spawn(openSettingsModal(), "[Onboarding] settings"); });
    row->addWidget(settings_);
    column->addLayout(row);
    // An empty builder or a null result leaves just the logo row. The builder runs once, with the
    // state at construction; later changes only show or hide what it returned.
    if (headerBuilder) {
        headerContent_ = headerBuilder(this, collapsed_);
    }
    if (headerContent_ != nullptr) {
        headerContent_->setParent(header_);
        column->addWidget(headerContent_);
        headerContent_->setVisible(!collapsed_);  // kept alive while hidden, taking no space
    }
}

void OnboardingLayout::buildPanel(std::optional<QMargins> contentPadding) {
    panel_ = new Surface(&AppColorsExtension::panel, kPanelRadius, this);
    panel_->setObjectName(QStringLiteral("onboardingPanel"));
    auto* panelLayout = new QVBoxLayout(panel_);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(panel_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll_->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    list->setAutoFillBackground(false);
    auto* listLayout = new QVBoxLayout(list);
    const int d = kDefaultPadding;
    listLayout->setContentsMargins(contentPadding.value_or(QMargins(d, d, d, d)));
    // The content, at the top centre and at most 480 wide.
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    child_->setParent(list);
    child_->setMaximumWidth(kMaxContentWidth);
    child_->setSizePolicy(QSizePolicy::Expanding, child_->sizePolicy().verticalPolicy());
    // A stretch of 100 against 1 on each side gives the content nearly all the width until its
    // maximum stops it. In a frame 1200 wide with the default padding, 1168 are left, so the
    // content takes 480 and each side 344.
    centre->addWidget(child_, 100);
    centre->addStretch(1);
    listLayout->addLayout(centre);
    listLayout->addStretch(1);
    scroll_->setWidget(list);
    panelLayout->addWidget(scroll_);
}

void OnboardingLayout::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) {
        return;
    }
    collapsed_ = collapsed;
    if (headerContent_ != nullptr) {
        headerContent_->setVisible(!collapsed);
    }
    updateBackButton();
    // The header changes size now, but the panel keeps its old top because nothing has been
    // measured yet. The sync below finds the new height and starts the slide.
    layoutParts(false);
    requestSync();
}

void OnboardingLayout::updateBackButton() {
    platform::ui::Router* router = platform::ui::Router::of(this);
    // Going back is offered only with a collapsed header and a page below in the router. The icons
    // are made again as well, so they take the current palette's colour.
    const bool show = collapsed_ && router != nullptr && router->canPop();
    back_->setVisible(show);
    platform::ui::setDirectionalIcon(back_, QStringLiteral(":/icons/filled_arrow_back.svg"),
                                     colorsOf(this).onHeader, kBackIconSize);
    settings_->setIcon(platform::ui::SvgIcon::icon(QStringLiteral(":/icons/filled_settings.svg"),
                                                   colorsOf(this).onHeader, kSettingsIconSize));
}

void OnboardingLayout::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The router is looked up again here because the frame may not have been inside its view when
    // it was constructed. The stored connection keeps later shows from connecting twice.
    if (auto* router = platform::ui::Router::of(this); router != nullptr && !routerConnection_) {
        routerConnection_ =
            connect(router, &platform::ui::Router::stackChanged, this, [this] { updateBackButton(); });
    }
    updateBackButton();
    layoutParts(false);
    requestSync();
}

void OnboardingLayout::requestSync() {
    evaluator_.postSyncer(this, [this] { rebuild(); });
}

void OnboardingLayout::rebuild() {
    ++rebuilds_;
    layoutParts(true);
}

void OnboardingLayout::layoutParts(bool animate) {
    const int width = this->width();
    // Wrapped text makes the header taller as it gets narrower, so its height is asked for the
    // actual width where the layout supports that.
    const int headerHeight =
        header_->hasHeightForWidth() ? header_->heightForWidth(width) : header_->sizeHint().height();
    header_->setGeometry(0, 0, width, headerHeight);
    // A header that has just grown covers the panel's top until the panel has slid down.
    header_->raise();
    const int top = static_cast<int>(evaluator_.height);
    // With a window lower than the header the panel gets height 0, not a negative one.
    const QRect target(0, top, width, std::max(0, height() - top));
    if (slide_ != nullptr) {
        // Stopped first, since deleteLater() leaves the animation alive until the event loop runs
        // and it would go on moving the panel. A new slide then starts from wherever the panel is.
        slide_->stop();
        slide_->deleteLater();
        slide_ = nullptr;
    }
    // An unchanged top still sets the geometry, because the width or height may have changed.
    if (!animate || slideDuration_.count() <= 0 || panel_->geometry().top() == top || !isVisible()) {
        panel_->setGeometry(target);
        return;
    }
    slide_ = new QVariantAnimation(this);
    slide_->setDuration(static_cast<int>(slideDuration_.count()));
    slide_->setEasingCurve(QEasingCurve::InOutCubic);
    slide_->setStartValue(panel_->geometry().top());
    slide_->setEndValue(top);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int y = value.toInt();
        panel_->setGeometry(0, y, this->width(), std::max(0, height() - y));
    });
    slide_->start();
}

void OnboardingLayout::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts(false);
}

bool OnboardingLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::LayoutRequest) {
        layoutParts(false);
        requestSync();
    }
    // The event is only observed; the base class returns false, so the header still handles it.
    return QWidget::eventFilter(watched, event);
}

void OnboardingLayout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the gap between a header that has already shrunk and a panel still sliding up, so both
    // look like one band.
    painter.fillRect(rect(), colorsOf(this).headerBackground);
}

QCoro::Task<void> OnboardingLayout::openSettingsModal() {
    return SettingsDialog::open(this);
}

}  // namespace tandrell::shell
