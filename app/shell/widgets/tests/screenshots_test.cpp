/*
 * Draws the onboarding frame, the settings dialog and the floating notices in several scenes and
 * saves a picture of each. A test builds its root through sceneRoot, shows it, waits for the
 * layout, drives the widgets and saves; most then load the file again and compare single pixels
 * with the expected colours. Each scene gets a fresh root, and the raw widget pointers taken from
 * the builders are valid only while that root lives.
 */
#include "onboarding_screen.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "platform/ui/tests/router_test_support.h"
#include "screenshot_support.h"
#include "shell/notices/wrap_notification.h"

#include <gtest/gtest.h>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtWidgets/QToolButton>

namespace tandrell::shell {
namespace {

using testkit::saveScreenshot;
using testkit::Scene;
using testkit::sceneRoot;
using testkit::settle;

// The pairs are dark, then right to left: light, dark, light mirrored, dark mirrored.
const Scene kScenes[] = {{false, false}, {true, false}, {false, true}, {true, true}};

// Waits until the frame has measured its header and the panel stands below it.
bool placed(const OnboardingLayout* frame) {
    // The rebuild count is asked first, so a panel that happens to match the height before any
    // measuring does not pass. The height is cut to whole pixels because y() is an integer. The
    // result is false if this does not come about in time.
    return platform::ui::testkit::waitUntil([frame] {
        return frame->rebuilds() >= 1 && frame->panel()->y() == static_cast<int>(frame->evaluator().height);
    });
}

// Pictures for review; the checks only make sure they show the frame's own colours.
TEST(ScreenshotsTest, OnboardingFrameWithItsFormElements) {
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.suffix().toStdString());
        testkit::SignInForm form;
        // sceneRoot calls the builder before it returns, so `form` is filled by the time the root
        // is shown.
        std::unique_ptr<QWidget> root(sceneRoot(scene, [&](QWidget* context) {
            form = testkit::signInForm(context);
            return form.frame;
        }));
        root->show();
        ASSERT_TRUE(placed(form.frame));
        // "ann" has no '@', so the validator returns its error text and the picture is taken after
        // a failed validation.
        form.email->field()->setText("ann");
        form.email->validate();
        settle();
        const QString path = saveScreenshot(root.get(), "onboarding_" + scene.suffix());
        const QImage image(path);
        // The checks read the saved file and not the widget, so a picture that could not be loaded
        // ends the test here.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.pixelColor(2, 2), scene.theme().colors.headerBackground);
        // A point 4 px above the panel's lower edge, at mid-width. Using widget positions as image
        // pixels needs a device pixel ratio of 1 and a frame at the root's corner, which the zero
        // margins of sceneRoot provide.
        const QPoint panelPoint(image.width() / 2,
                                form.frame->panel()->y() + form.frame->panel()->height() - 4);
        EXPECT_EQ(image.pixelColor(panelPoint), scene.theme().colors.panel);
    }
}

TEST(ScreenshotsTest, CollapsedOnboardingFrame) {
    const Scene scene{true, false};
    testkit::SignInForm form;
    std::unique_ptr<QWidget> root(sceneRoot(scene, [&](QWidget* context) {
        form = testkit::signInForm(context, true);
        return form.frame;
    }));
    root->show();
    ASSERT_TRUE(placed(form.frame));
    saveScreenshot(root.get(), "onboarding_collapsed_" + scene.suffix());
    // Checked after saving, so the picture is there to look at even when the header is too high.
    EXPECT_LT(form.frame->evaluator().height, 100);
}

TEST(ScreenshotsTest, SettingsDialogOverTheOnboardingFrame) {
    for (const Scene& scene : {Scene{false, false}, Scene{true, false}}) {
        SCOPED_TRACE(scene.suffix().toStdString());
        platform::ui::RouteTable table;
        table.addRoute(
            {"/", "root", "", platform::ui::Transition::none, [](const platform::ui::RouteContext&) {
                 return testkit::signInForm(nullptr).frame;
             }});
        // Declared before the root, so it is destroyed after it: the RouterView inside the root
        // holds a pointer to this router.
        platform::ui::Router router(std::move(table), nullptr);
        std::unique_ptr<QWidget> root(
            sceneRoot(scene, [&](QWidget*) { return new platform::ui::RouterView(&router); }));
        root->show();
        // The route builds the frame itself and keeps no pointer to it, so the test has to look it
        // up in the tree.
        ASSERT_TRUE(placed(root->findChild<OnboardingLayout*>()));
        root->findChild<OnboardingLayout*>()->settingsButton()->click();
        settle(100);
        const QString path = saveScreenshot(root.get(), "settings_dialog_" + scene.suffix());
        auto* overlay = root->findChild<platform::ui::DialogOverlay*>();
        // Must stop here on null, since the card is read through this pointer.
        ASSERT_NE(overlay, nullptr);
        const QImage image(path);
        // The geometry is relative to the card's parent, so it matches image pixels only while
        // that parent starts at the root's corner.
        const QRect card = overlay->card()->geometry();
        EXPECT_EQ(image.pixelColor(card.center().x(), card.bottom() - 4),
                  scene.theme().colors.dialogBackground);
    }
}

TEST(ScreenshotsTest, FloatingNoticeOfEachType) {
    // Colours are written as 0xAARRGGBB, the form QImage::pixel returns, so they can be compared
    // directly and alpha counts too.
    const std::pair<const char*, QRgb> types[] = {
        {"error", 0xFFF44336}, {"success", 0xFF4CAF50}, {"info", 0xFF2196F3}, {"warning", 0xFF9E9E9E}};
    for (const Scene& scene : {Scene{false, false}, Scene{true, false}, Scene{false, true}}) {
        for (const auto& [type, colour] : types) {
            SCOPED_TRACE(type);
            // A new one for each type, so no notice carries over from the last round. It is
            // declared before the root and therefore outlives the frame that was given it.
            UiNotificationCubit cubit;
            NotificationFrame* frame = nullptr;
            std::unique_ptr<QWidget> root(sceneRoot(scene,
                                                    [&](QWidget* context) {
                                                        auto* page = new QLabel(
                                                            I18nContextX::t(context, "welcomeBack"));
                                                        page->setAlignment(Qt::AlignCenter);
                                                        // The wrapper becomes the scene's content in place
                                                        // of the bare page, and the pointer is kept to reach
                                                        // its notices later.
                                                        frame = wrapNotification(page, cubit);
                                                        return frame;
                                                    },
                                                    {640, 360}));
            root->show();
            // Sent after show(), and looked up through the root, where sceneRoot installed the
            // translations. The type in brackets tells the pictures apart.
            cubit.notify(type, I18nContextX::t(root.get(), "authIncorrectCredentials") + " (" + type + ")");
            settle();
            // The current bubble is read below, so the test stops if no notice is up after
            // settling.
            ASSERT_TRUE(frame->notices()->showing());
            const QString path =
                saveScreenshot(root.get(), QStringLiteral("notice_%1_%2").arg(type, scene.suffix()));
            const QImage image(path);
            const QRect bubble = frame->notices()->currentBubble()->geometry();
            // Sampled 2 px below the bubble's top edge at mid-width, to meet its fill and not its
            // text. The match must be exact, without a tolerance.
            EXPECT_EQ(image.pixel(bubble.center().x(), bubble.top() + 2), colour);
        }
    }
}

}  // namespace
}  // namespace tandrell::shell
