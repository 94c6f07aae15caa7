/*
 * Shows a router's stack through real widgets and checks which of them exist, are visible and lie
 * on top after navigation. Tests act on the router, then look up the resulting widget in the view
 * by the stack entry's key or the frame's serial. Widgets must survive being covered and be
 * deleted once nothing in the stack needs them, so several are held in QPointer, which turns null
 * on deletion. waitUntil delivers the deferred deletions those checks depend on.
 */
#include "platform/ui/router_view.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/language_change.h"
#include "platform/ui/page_stack.h"
#include "router_test_support.h"

#include <gtest/gtest.h>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

namespace platform::ui {
namespace {

using testkit::capture;
using testkit::waitUntil;

// Pages that show their path, frames that hold their page stack under a title.
RouteTable labelledTable() {
    RouteTable table = testkit::sampleTable();
    RouteTable out;
    out.setRootFrame([](QWidget* content) { return content; });
    for (const QString& id : {QStringLiteral("signedOut"), QStringLiteral("signedIn")}) {
        // id is captured by value because the builder is stored in the table and outlives this
        // loop. The stretch of 1 gives the page area the height the title label leaves.
        out.addShell({id, QString(), [id](QWidget* content) {
                          auto* frame = new QWidget;
                          frame->setObjectName(id);
                          auto* layout = new QVBoxLayout(frame);
                          layout->addWidget(new QLabel(id));
                          layout->addWidget(content, 1);
                          return frame;
                      }});
    }
    // Each definition is copied so that its builder can be replaced while its other fields stay
    // those of the sample table.
    for (RouteDefinition route : table.routes()) {
        route.build = [](const RouteContext& context) {
            auto* page = new QLabel(context.path);
            page->setObjectName(context.path);
            return page;
        };
        out.addRoute(route);
    }
    return out;
}

// Member order matters: the view takes the router's address, so the router is declared before it
// and destroyed after it.
class RouterViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(800, 600);
        view.show();
    }

    // Follows the last stack entry at the time of the call, so it has to be fetched again after a
    // navigation.
    QWidget* topPage() const { return view.pageWidget(router.stack().back().key); }

    std::shared_ptr<NavigatorKey> key = std::make_shared<NavigatorKey>();
    Router router{labelledTable(), key};
    // Pages come in at once unless a test slides them.
    RouterView view{&router, nullptr, RouterViewOptions{std::chrono::milliseconds(0)}};
};

TEST_F(RouterViewTest, StartsOnTheInitialPageAndOffersItsContextThroughTheKey) {
    // Nothing in the test calls start(): putting up the view is what brings the router to its
    // initial path.
    EXPECT_EQ(router.currentPath(), QStringLiteral("/"));
    EXPECT_EQ(key->currentContext(), &view);
    ASSERT_NE(topPage(), nullptr);
    EXPECT_TRUE(topPage()->isVisible());
    EXPECT_EQ(Router::of(topPage()), &router);
}

TEST_F(RouterViewTest, KeepsTheFrameWidgetWhileGoingBetweenItsPages) {
    router.go(QStringLiteral("/chats"));
    const auto serial = router.stack().front().shells.front()->serial;
    QPointer<QWidget> frame = view.shellWidget(serial);
    ASSERT_TRUE(frame);
    router.go(QStringLiteral("/settings"));
    EXPECT_EQ(view.shellWidget(serial), frame.data());
    EXPECT_TRUE(frame->isAncestorOf(topPage()));
    router.go(QStringLiteral("/login"));
    ASSERT_TRUE(waitUntil([&] { return frame.isNull(); })) << "the frame goes with its last page";
}

TEST_F(RouterViewTest, AFullWindowPageCoversTheFrameAndPoppingItShowsTheFrameAgain) {
    router.go(QStringLiteral("/chats"));
    QPointer<QWidget> chats = topPage();
    QWidget* frame = view.shellWidget(router.stack().front().shells.front()->serial);
    // /conversation has no frame, so it covers the signedIn frame, which is hidden rather than
    // deleted and comes back on pop.
    router.push(QStringLiteral("/conversation"));
    QWidget* conversation = topPage();
    EXPECT_TRUE(conversation->isVisible());
    EXPECT_FALSE(frame->isAncestorOf(conversation));
    EXPECT_FALSE(frame->isVisible());
    router.pop();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(topPage(), chats.data()) << "the page below keeps its widget";
}

TEST_F(RouterViewTest, DialogBarrierClosesOnlyDismissibleDialogs) {
    router.go(QStringLiteral("/chats"));
    for (const bool dismissible : {true, false}) {
        SCOPED_TRACE(dismissible);
        auto outcome = capture(router.showDialog([](const DialogHandle&) { return new QLabel("card"); },
                                                 DialogOptions{dismissible, 300, 16}));
        DialogOverlay* overlay = view.dialog(router.stack().back().key);
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->card()->width(), 300);
        // The click lands near the overlay's corner, away from the card. A dismissible dialog
        // closes on it, and the Escape that follows must not take /chats along: the stack drops
        // from 2 to 1 and stays there. Otherwise both are ignored and it remains 2.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::keyClick(overlay, Qt::Key_Escape);
        EXPECT_EQ(router.stack().size(), dismissible ? 1u : 2u);
        if (!dismissible) {
            router.pop(QStringLiteral("done"));
        }
        ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
        // Dismissal gives no value, while the explicit pop passes one, so a value is present
        // exactly when the dialog was not dismissible.
        EXPECT_EQ(outcome->value.has_value(), !dismissible);
    }
}

TEST_F(RouterViewTest, TabKeepsFocusInsideTheDialog) {
    auto* outside = new QLineEdit(topPage());
    outside->show();
    router.showDialog([](const DialogHandle&) {
        auto* card = new QWidget;
        auto* layout = new QVBoxLayout(card);
        layout->addWidget(new QLineEdit);
        layout->addWidget(new QLineEdit);
        return card;
    });
    DialogOverlay* overlay = view.dialog(router.stack().back().key);
    view.activateWindow();
    // focusWidget() answers null unless a window of the application is active.
    QApplication::setActiveWindow(&view);
    overlay->focusContent();
    // Five presses over two fields go round more than once, so the wrap from the last field to the
    // first is covered too.
    for (int press = 0; press < 5; ++press) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(overlay->card()->isAncestorOf(focused)) << "after " << press << " tabs";
        QTest::keyClick(focused, Qt::Key_Tab);
    }
}

TEST_F(RouterViewTest, ASlidingPageEntersFromTheRight) {
    // The fixture's view has a slide time of zero, so catching a page in motion takes a separate
    // pair with 200 ms.
    Router sliding{labelledTable(), std::make_shared<NavigatorKey>()};
    RouterView slidingView{&sliding, nullptr, RouterViewOptions{std::chrono::milliseconds(200)}};
    slidingView.resize(800, 600);
    slidingView.show();
    sliding.go(QStringLiteral("/chats"));
    sliding.push(QStringLiteral("/settings"));
    QWidget* settings = slidingView.pageWidget(sliding.stack().back().key);
    PageStack* inner = nullptr;
    // Both pages share the signedIn frame, so the slide happens in the page stack inside it.
    // Climbing from the page stops at the nearest PageStack, which is that inner one.
    for (QWidget* w = settings->parentWidget(); w != nullptr && inner == nullptr; w = w->parentWidget()) {
        inner = qobject_cast<PageStack*>(w);
    }
    ASSERT_NE(inner, nullptr);
    EXPECT_TRUE(inner->sliding());
    EXPECT_GT(settings->x(), 0);
    ASSERT_TRUE(waitUntil([&] { return !inner->sliding(); }));
    EXPECT_EQ(settings->x(), 0);
}

TEST_F(RouterViewTest, AFullWindowDialogStandsInTheStackAndKeepsWhatItCovers) {
    router.go(QStringLiteral("/chats"));
    QPointer<QWidget> chats = topPage();
    QWidget* frame = view.shellWidget(router.stack().front().shells.front()->serial);
    DialogOptions options;
    options.fullWindow = true;
    auto outcome = capture(router.showDialog(
        [](const DialogHandle&) {
            auto* field = new QLineEdit;
            field->setObjectName("caption");
            return field;
        },
        options));
    QPointer<DialogOverlay> dialog = view.dialog(router.stack().back().key);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->card()->geometry(), view.rect()) << "it covers the window as a page would";
    EXPECT_FALSE(frame->isVisible()) << "the covered page is hidden";
    auto* field = dialog->findChild<QLineEdit*>("caption");
    // The text serves as a marker: it is found again later only if the same field was kept rather
    // than built anew.
    field->setText(QStringLiteral("kept"));

    // A page pushed now covers the dialog; popping it shows the same dialog again.
    router.push(QStringLiteral("/conversation"));
    QWidget* conversation = topPage();
    EXPECT_TRUE(conversation->isVisible());
    EXPECT_FALSE(dialog->isVisible());
    // An ordinary dialog goes over everything, the full-window one staying below it.
    router.showDialog([](const DialogHandle&) { return new QLabel("card"); });
    DialogOverlay* card = view.dialog(router.stack().back().key);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    // The first pop removes the card, the second /conversation, which leaves the full-window
    // dialog on top of /chats.
    router.pop();
    router.pop();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
    EXPECT_FALSE(outcome->done);

    dialog->content()->setFocus();
    // Escape closes the dialog without a value; the wait also covers the deferred deletion of its
    // overlay.
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return outcome->done && dialog.isNull(); }));
    EXPECT_FALSE(outcome->value.has_value());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(topPage(), chats.data()) << "the page below kept its widget";
}

TEST_F(RouterViewTest, AFullWindowDialogReadsItsTextsUnderTheViewThatTookItIn) {
    // Texts come from the view's ancestors (translations, theme): the content must read them once it
    // stands in the view, not only while it is being built without one.
    view.setProperty("texts", QStringLiteral("the view's"));
    DialogOptions options;
    options.fullWindow = true;
    router.showDialog(
        [](const DialogHandle&) {
            auto* label = new QLabel;
            label->setObjectName("read");
            // No language change is sent in this test, so the label gets the expected text only if
            // the callback also runs once the dialog stands in the view.
            onLanguageChange(label, [label] {
                QString found;
                // Climbs to the nearest widget with a non-empty texts property; one without it
                // yields an empty string and the climb goes on.
                for (QWidget* up = label; up != nullptr && found.isEmpty(); up = up->parentWidget()) {
                    found = up->property("texts").toString();
                }
                label->setText(found);
            });
            return label;
        },
        options);
    DialogOverlay* dialog = view.dialog(router.stack().back().key);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("read")->text(), QStringLiteral("the view's"));
}

TEST_F(RouterViewTest, AWindowCoveringDialogGoesOverTheDialogBelowIt) {
    router.go(QStringLiteral("/chats"));
    router.showDialog([](const DialogHandle&) { return new QLabel("card"); });
    DialogOverlay* card = view.dialog(router.stack().back().key);
    DialogOptions options;
    // Unlike fullWindow, this leaves what lies below visible, so the card is covered but not
    // hidden.
    options.coverWindow = true;
    router.showDialog([](const DialogHandle&) { return new QLabel("picture"); }, options);
    DialogOverlay* cover = view.dialog(router.stack().back().key);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->card()->geometry(), view.rect());
    EXPECT_TRUE(card->isVisible()) << "the card stays up behind it";
    const auto shownAtCentre = [&](QWidget* overlay) {
        // childAt returns the deepest widget under the point, such as the label within a card, so
        // a descendant of the overlay counts as well.
        QWidget* hit = view.childAt(view.rect().center());
        return hit == overlay || overlay->isAncestorOf(hit);
    };
    EXPECT_TRUE(shownAtCentre(cover)) << "it is on top, over the card below";
    view.resize(640, 480);
    EXPECT_EQ(cover->card()->geometry(), view.rect());
    router.pop();
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(shownAtCentre(card));
}

}  // namespace
}  // namespace platform::ui
