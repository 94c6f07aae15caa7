/*
 * Tests the onboarding frame first on its own and then as the page of a router. The header is
 * measured after a frame and the panel slides over time, so the tests wait for a rebuild count or
 * a position before they compare. In the router tests the route builder records each frame it
 * makes, and frameOnTop() returns the latest one.
 */
#include "onboarding_screen.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "platform/ui/tests/router_test_support.h"
#include "screenshot_support.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/settings_dialog.h"

#include <gtest/gtest.h>
#include <QtWidgets/QToolButton>

namespace tandrell::shell {
namespace {

using platform::ui::testkit::waitUntil;

class OnboardingLayoutTest : public ::testing::Test {
protected:
    // Shorter than the product's slide, so the tests wait less for the panel.
    static constexpr std::chrono::milliseconds kSlide{60};

    static testkit::SignInForm quickForm(QWidget* context) {
        testkit::SignInForm form = testkit::signInForm(context);
        // Set before the frame is shown, so even the first slide is a short one.
        form.frame->setSlideDuration(kSlide);
        return form;
    }
};

TEST_F(OnboardingLayoutTest, CollapsingHidesTheHeaderContentAndSlidesThePanelUp) {
    testkit::SignInForm form;
    std::unique_ptr<QWidget> root(testkit::sceneRoot({}, [&](QWidget* context) {
        form = quickForm(context);
        return form.frame;
    }));
    root->show();
    OnboardingLayout* frame = form.frame;
    // The first rebuild comes because the measured height differs from the initial 160; with equal
    // heights the count would stay 0.
    ASSERT_TRUE(waitUntil([&] { return frame->rebuilds() == 1; })) << "the first measurement";
    const double open = frame->evaluator().height;
    EXPECT_NE(open, WidgetHeightEvaluator::kInitialHeight);
    // The height is a double, but the panel is placed at its integer part, hence the cast.
    ASSERT_TRUE(waitUntil([&] { return frame->panel()->y() == static_cast<int>(open); }));

    frame->setCollapsed(true);
    // Needs no wait: setCollapsed() hides the content itself, before any measurement.
    EXPECT_FALSE(frame->headerContent()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return frame->rebuilds() == 2; }));
    const double collapsed = frame->evaluator().height;
    EXPECT_LT(collapsed, open);
    // Must come straight after the rebuild, while the slide of 60 ms is still on its way from the
    // old top.
    EXPECT_GT(frame->panel()->y(), static_cast<int>(collapsed)) << "the panel slides, it does not jump";
    ASSERT_TRUE(waitUntil([&] { return frame->panel()->y() == static_cast<int>(collapsed); }));

    frame->setCollapsed(false);
    ASSERT_TRUE(waitUntil([&] { return frame->rebuilds() == 3; }));
    // The content was only hidden, not built again, so the header returns to exactly the same
    // height.
    EXPECT_EQ(frame->evaluator().height, open);
}

TEST_F(OnboardingLayoutTest, AnUnchangedHeaderCausesNoFurtherRebuild) {
    testkit::SignInForm form;
    std::unique_ptr<QWidget> root(testkit::sceneRoot({}, [&](QWidget* context) {
        form = quickForm(context);
        return form.frame;
    }));
    root->show();
    ASSERT_TRUE(waitUntil([&] { return form.frame->rebuilds() == 1; }));
    for (int frame = 0; frame < 5; ++frame) {
        // A repaint is not a layout request, and setCollapsed() returns early on an equal value,
        // so neither asks for a measurement. The pause lets one that was requested anyway run
        // before the count is compared.
        form.frame->header()->update();
        form.frame->setCollapsed(false);  // no change
        testkit::settle(20);
    }
    EXPECT_EQ(form.frame->rebuilds(), 1);
}

TEST_F(OnboardingLayoutTest, PanelHoldsTheContentAtMostFourHundredEightyWide) {
    testkit::SignInForm form;
    std::unique_ptr<QWidget> root(testkit::sceneRoot({},
                                                     [&](QWidget* context) {
                                                         form = quickForm(context);
                                                         return form.frame;
                                                     },
                                                     {1200, 800}));
    root->show();
    QWidget* content = form.frame->content();
    EXPECT_TRUE(waitUntil([&] { return content->width() == OnboardingLayout::kMaxContentWidth; }))
        << content->width();
    const QPoint centre = content->mapTo(form.frame, content->rect().center());
    // The tolerance absorbs integer rounding: the centre of a rectangle 480 wide is 239, so in a
    // frame 1200 wide the content's centre falls on 599, not 600.
    EXPECT_NEAR(centre.x(), form.frame->width() / 2, 2);
}

// The frame as the page of a router, with a page below it or not.
class OnboardingRouteTest : public OnboardingLayoutTest {
protected:
    void SetUp() override {
        platform::ui::RouteTable table;
        // Serves both "/" and "/verify". It reads `collapsed` when a page is built, so a test must
        // set the flag before it navigates.
        const auto frame = [this](const platform::ui::RouteContext&) -> QWidget* {
            auto* layout = new OnboardingLayout(new QLabel("content"), testkit::headerTexts, collapsed);
            layout->setSlideDuration(kSlide);
            frames.push_back(layout);
            return layout;
        };
        table.addRoute({"/", "root", "", platform::ui::Transition::none, frame});
        table.addRoute({"/verify", "", "", platform::ui::Transition::slide, frame});
        // Has no builder; the tests look only at the path and the stack.
        table.addRoute({"/developer-options", "", "", platform::ui::Transition::slide, {}});
        router = std::make_unique<platform::ui::Router>(std::move(table), nullptr);
        view = std::make_unique<platform::ui::RouterView>(
            router.get(), nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        AppColorsContext::install(view.get(), darkTheme());
        view->resize(800, 600);
        view->show();
    }
    void TearDown() override {
        // The view goes first because it was given a plain pointer to the router.
        view.reset();
        router.reset();
    }

    OnboardingLayout* frameOnTop() const { return frames.back(); }

    bool collapsed = false;
    // In order of creation. An entry turns null when its page is deleted, which the last test
    // waits for.
    std::vector<QPointer<OnboardingLayout>> frames;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
};

TEST_F(OnboardingRouteTest, TheBackButtonNeedsACollapsedHeaderAndAPageBelow) {
    collapsed = true;
    router->go("/verify");  // collapsed, nothing below
    EXPECT_FALSE(frameOnTop()->backButton()->isVisible());
    collapsed = false;
    router->go("/");
    router->push("/verify");  // a page below, not collapsed
    EXPECT_FALSE(frameOnTop()->backButton()->isVisible());
    // Changes the existing page directly, since the flag above affects only pages built later.
    frameOnTop()->setCollapsed(true);
    EXPECT_TRUE(frameOnTop()->backButton()->isVisible());
    frameOnTop()->backButton()->click();
    EXPECT_EQ(router->currentPath(), "/");
}

TEST_F(OnboardingRouteTest, TheSettingsDialogOpensDeveloperOptionsOnlyForTheDeveloperResult) {
    // The developer result has to come last: the first two leave the root page on top for the next
    // round, while this one pushes a page.
    const std::vector<std::pair<const char*, std::optional<QVariant>>> results = {
        {"dismissed", std::nullopt},
        {"other result", QVariant("saved")},
        {"developer", QVariant("developer-options")}};
    for (const auto& [name, result] : results) {
        SCOPED_TRACE(name);
        frameOnTop()->settingsButton()->click();
        ASSERT_EQ(router->stack().back().kind, platform::ui::EntryKind::dialog);
        const auto dialogKey = router->stack().back().key;
        auto* overlay = view->dialog(dialogKey);
        EXPECT_EQ(overlay->card()->width(), SettingsDialog::kWidth);
        EXPECT_NE(overlay->findChild<QWidget*>(SettingsDialog::kFormName), nullptr);
        const QImage card = overlay->card()->grab().toImage();
        // Two pixels below the middle of the top edge lies clear of the rounded corners and within
        // the form's margin of 24, so the sample is plain background.
        EXPECT_EQ(card.pixelColor(card.width() / 2, 2), appColorExtension().dialogBackground);
        platform::ui::DialogHandle(router.get(), dialogKey).close(result);
        testkit::settle();
    }
    EXPECT_EQ(router->currentPath(), "/developer-options");
    // The root page and the developer options; the dialog's own entry is gone.
    EXPECT_EQ(router->stack().size(), 2u);
}

TEST_F(OnboardingRouteTest, ADialogClosedAfterTheFrameLeftChangesNothing) {
    router->push("/verify");
    frameOnTop()->settingsButton()->click();
    const auto dialogKey = router->stack().back().key;
    // Entry 0 is the root, 1 is "/verify" and 2 the dialog, so this removes the page from under
    // the dialog.
    router->close(router->stack()[1].key);  // the frame's page goes, the dialog stays
    testkit::settle();
    // The frame must really be deleted first, so that open() finds its context null when it
    // resumes.
    ASSERT_TRUE(waitUntil([&] { return frames.back().isNull(); }));
    // The result that otherwise pushes the developer options; with the opener gone it must be
    // dropped.
    platform::ui::DialogHandle(router.get(), dialogKey).close(QVariant("developer-options"));
    testkit::settle();
    EXPECT_EQ(router->currentPath(), "/");
}

}  // namespace
}  // namespace tandrell::shell
