#pragma once

#include "platform/ui/router.h"

#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace tandrell::shell {

class AppLogo;

// Measures the header of the onboarding frame after each frame in which it was laid out.
class WidgetHeightEvaluator {
public:
    static constexpr double kInitialHeight = 160;

    QPointer<QWidget> key;  // the measured element
    double height = kInitialHeight;

    // At the end of the current frame of `owner`'s window: read the measured element's height and,
    // when it changed, store it and call `rebuild`. Nothing when the element is gone or hidden.
    void postSyncer(QWidget* owner, std::function<void()> rebuild);
};

// The full-window frame of the onboarding screens: a dark header band (logo, settings, an optional
// back button and the caller's header content) and a content panel with rounded top corners that
// slides to the header's measured height.
class OnboardingLayout : public QWidget {
    Q_OBJECT
public:
    using HeaderBuilder = std::function<QWidget*(QWidget* context, bool collapsed)>;

    static constexpr std::chrono::milliseconds kSlideDuration{200};
    static constexpr int kMaxContentWidth = 480;
    static constexpr int kPanelRadius = 30;
    static constexpr int kDefaultPadding = 16;

    OnboardingLayout(QWidget* child, HeaderBuilder headerBuilder, bool collapsed = false,
                     std::optional<QMargins> contentPadding = std::nullopt, QWidget* parent = nullptr);

    void setCollapsed(bool collapsed);
    bool collapsed() const { return collapsed_; }
    // How long the panel takes to follow the header; zero moves it at once.
    void setSlideDuration(std::chrono::milliseconds duration) { slideDuration_ = duration; }
    const WidgetHeightEvaluator& evaluator() const { return evaluator_; }
    // How often a measured change of the header moved the panel.
    int rebuilds() const { return rebuilds_; }

    QWidget* header() const { return header_; }
    QWidget* headerContent() const { return headerContent_; }
    QWidget* panel() const { return panel_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* settingsButton() const { return settings_; }
    AppLogo* logo() const { return logo_; }
    QWidget* content() const { return child_; }

    // Opens the settings dialog (settings_dialog.h).
    QCoro::Task<void> openSettingsModal();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(const HeaderBuilder& headerBuilder);
    void buildPanel(std::optional<QMargins> contentPadding);
    void layoutParts(bool animate);
    void updateBackButton();
    void requestSync();
    void rebuild();

    QWidget* child_;
    bool collapsed_;
    std::chrono::milliseconds slideDuration_ = kSlideDuration;
    WidgetHeightEvaluator evaluator_;
    int rebuilds_ = 0;
    QWidget* header_ = nullptr;
    QWidget* headerContent_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* settings_ = nullptr;
    AppLogo* logo_ = nullptr;
    QWidget* panel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVariantAnimation* slide_ = nullptr;
    QMetaObject::Connection routerConnection_;
};

}  // namespace tandrell::shell
