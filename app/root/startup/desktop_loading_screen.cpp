/*
 * Lays out the loading view, a centred column of logo, spinner and dotted text, and paints it as a
 * mix of a light and a dark look. The theme controller holds the position between the two; its
 * progress signal and setDark both end in applyBlend, which works out the colours and the logo
 * from that one number. A change of the system's brightness only gives the controller a new
 * target. The dots run on a timer of their own, apart from the blend.
 */
#include "root/startup/desktop_loading_screen.h"

#include "platform/ui/circular_spinner.h"
#include "platform/ui/system_brightness.h"
#include "root/startup/loading_logo.h"
#include "root/startup/system_theme.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_extension.h"
#include "shell/theme/app_theme.h"

#include <QVBoxLayout>

namespace tandrell::shell {
namespace {

constexpr QRgb kLightBackground = 0xFFF3F5FC;
constexpr QRgb kDarkBackground = 0xFF040B1B;
constexpr QRgb kLightText = 0xFF040B1B;
constexpr int kLogoGap = 36;
constexpr int kSpinnerSize = 28;
constexpr double kSpinnerStroke = 2.5;
constexpr int kTextGap = 20;
constexpr int kTextPixelSize = 15;
constexpr double kLetterSpacing = 0.15;
constexpr int kMaxDots = 3;

}  // namespace

AnimatedGettingThereText::AnimatedGettingThereText(QWidget* parent, std::chrono::milliseconds interval)
    : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    QFont font = this->font();
    font.setPixelSize(kTextPixelSize);
    font.setWeight(QFont::Medium);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing);
    setFont(font);
    // Sets the first text by hand, since the timer first fires after a whole interval.
    render();
    connect(&timer_, &QTimer::timeout, this, &AnimatedGettingThereText::advance);
    timer_.start(interval);
}

void AnimatedGettingThereText::advance() {
    // The modulus is one above the largest count, so the dots go 0, 1, 2, 3 and then (3 + 1) % 4 =
    // 0.
    dots_ = (dots_ + 1) % (kMaxDots + 1);
    render();
    Q_EMIT dotsChanged(dots_);
}

void AnimatedGettingThereText::render() {
    // The loading view has no translations of its own: always the built-in table.
    setText(FallbackTranslations::translate(QStringLiteral("desktopLoadingGettingThere")) +
            QString(dots_, QLatin1Char('.')));
}

DesktopLoadingScreen::DesktopLoadingScreen(QWidget* parent, std::chrono::milliseconds dotInterval,
                                           platform::ui::ThemeController::Clock clock)
    : QWidget(parent), theme_(operatingSystemIsDark(), std::move(clock)) {
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setAlignment(Qt::AlignCenter);
    logo_ = new QLabel(this);
    logo_->setAlignment(Qt::AlignCenter);
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(kLogoGap);
    spinner_ = new platform::ui::CircularSpinner(primaryColor, kSpinnerStroke, kSpinnerSize, this);
    spinner_->setFixedSize(kSpinnerSize, kSpinnerSize);
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    column->addSpacing(kTextGap);
    text_ = new AnimatedGettingThereText(this, dotInterval);
    column->addWidget(text_, 0, Qt::AlignHCenter);
    connect(&theme_, &platform::ui::ThemeController::progressChanged, this,
            &DesktopLoadingScreen::applyBlend);
    // The brightness source lives as long as the process, so the view is the connection's context
    // and the connection goes with it.
    connect(&operatingSystemBrightness(), &platform::ui::SystemBrightness::changed, this,
            [this](bool dark) { theme_.setDark(dark); });
    // Paints the first look without waiting for a progress signal. It stands last because
    // applyBlend uses the logo, the spinner and the text.
    applyBlend(theme_.progress());
}

void DesktopLoadingScreen::setDark(bool dark) {
    // A zero duration leaves nothing to blend; the usual one is put back afterwards so that later
    // system changes still fade.
    theme_.setDuration(std::chrono::milliseconds(0));
    theme_.setDark(dark);
    theme_.setDuration(platform::ui::ThemeController::kBlendDuration);
    applyBlend(theme_.progress());
}

// 0 is the light look, 1 the dark one; the logo changes half way.
void DesktopLoadingScreen::applyBlend(double progress) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, lerpColor(QColor::fromRgba(kLightBackground),
                                                 QColor::fromRgba(kDarkBackground), progress));
    setPalette(palette);
    const bool darkLogo = progress >= 0.5;
    logo_->setPixmap(loadingLogo(darkLogo));
    spinner_->setColor(lerpColor(primaryColor, QColor(Qt::white), progress));
    // Starts from the text's own palette so its other roles stay. The dark side is white with
    // alpha int(229.5) = 229.
    QPalette textPalette = text_->palette();
    textPalette.setColor(QPalette::WindowText, lerpColor(QColor::fromRgba(kLightText),
                                                         QColor(255, 255, 255, int(0.9 * 255)), progress));
    text_->setPalette(textPalette);
}

}  // namespace tandrell::shell
