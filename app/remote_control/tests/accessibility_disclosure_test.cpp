// The disclosure page in a shown router view offscreen: how it leaves, what it shows, the privacy link, and
// its pictures.
#include "remote_control/accessibility_disclosure_screen.h"

#include "platform/async/spawn.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "screenshot_support.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/i18n/translations.h"
#include "shell/notices/ui_notification_cubit.h"
#include "shell/routes/app_routes.h"
#include "testing/support/browser_double.h"
#include "testing/support/wait_for.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace tandrell::remote_control {
namespace {

using tandrell::testkit::waitUntil;

// A web address in the one form the link tests expect to open, https with a host. It serves both
// as the default for open() and as the case that must reach the browser.
constexpr const char* kPolicy = "https://help.tandrell.example/privacy-policy";

// Every text of the page, top to bottom: the bar, the scrolling part, then what stays below it.
std::vector<QString> barKeys() {
    // A single text. A second label or a captioned button in the bar would make textsIn() return
    // more than this and fail the order test.
    return {"accessibilityDisclosureTitle"};
}
// Builds the 48 keys of the scrolling part in reading order, because the order test compares the
// whole list and not a set. Beyond the seven sections there are two keys before them and two
// after.
std::vector<QString> bodyKeys() {
    std::vector<QString> keys{"accessibilityDisclosureHeadline", "accessibilityDisclosureBody"};
    // Adds one section: title, intro if there is one, numbered bullets, footer if there is one.
    // Bullet keys count from 1, so a bullet "accessibilityDisclosureHow" with 2 gives
    // accessibilityDisclosureHow1 and accessibilityDisclosureHow2. A null intro or footer adds
    // nothing, so the section takes up one key less.
    const auto section = [&keys](const char* title, const char* intro, const char* bullet, int bullets,
                                 const char* footer) {
        keys.emplace_back(QString::fromLatin1(title));
        if (intro != nullptr) {
            keys.emplace_back(QString::fromLatin1(intro));
        }
        for (int n = 1; n <= bullets; ++n) {
            keys.push_back(QString::fromLatin1(bullet) + QString::number(n));
        }
        if (footer != nullptr) {
            keys.emplace_back(QString::fromLatin1(footer));
        }
    };
    section("accessibilityDisclosureHowTitle", "accessibilityDisclosureHowIntro",
            "accessibilityDisclosureHow", 2, nullptr);
    section("accessibilityDisclosureNotDoTitle", nullptr, "accessibilityDisclosureNotDo", 6, nullptr);
    section("accessibilityDisclosureActionsTitle", nullptr, "accessibilityDisclosureAction", 4, nullptr);
    section("accessibilityDisclosureDataTitle", "accessibilityDisclosureDataIntro",
            "accessibilityDisclosureData", 8, "accessibilityDisclosureDataFooter");
    section("accessibilityDisclosureStorageTitle", nullptr, "accessibilityDisclosureStorage", 4, nullptr);
    section("accessibilityDisclosureAccountTitle", "accessibilityDisclosureAccountIntro",
            "accessibilityDisclosureAccount", 3, "accessibilityDisclosureAccountFooter");
    section("accessibilityDisclosureSafetyTitle", nullptr, "accessibilityDisclosureSafety", 5, nullptr);
    keys.emplace_back("accessibilityDisclosureChoice");
    keys.emplace_back("accessibilityDisclosurePrivacyLink");
    return keys;
}
std::vector<QString> footerKeys() {
    return {"accessibilityDisclosureOptional", "accessibilityDisclosureDecline",
            "accessibilityDisclosureAccept"};
}

// The texts shown inside `area`, ordered as a reader meets them (top to bottom, then along the line).
std::vector<QString> textsIn(QWidget* area) {
    // Each text is kept with its position, since findChildren follows the object tree and not the
    // layout.
    std::vector<std::pair<QPoint, QString>> found;
    for (QWidget* widget : area->findChildren<QWidget*>()) {
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            shown = button->text();
        }
        // isVisibleTo() asks only about the widgets up to the area, so a text scrolled out of
        // sight still counts while one hidden inside the area does not. Widgets that are neither
        // label nor button leave the string empty and drop out here.
        if (!shown.isEmpty() && widget->isVisibleTo(area)) {
            // Nested widgets have positions relative to their own parents. Mapping them all to the
            // area makes them comparable.
            found.emplace_back(widget->mapTo(area, QPoint(0, 0)), shown);
        }
    }
    // QPoint has no ordering of its own, so the comparison builds a pair with y first. Two buttons
    // in one row share y and are then told apart by x.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.y(), a.first.x()) < std::pair(b.first.y(), b.first.x());
    });
    std::vector<QString> texts;
    for (const auto& [at, shown] : found) {
        texts.push_back(shown);
    }
    return texts;
}

// Runs the page in a real router and view. open() starts the page in a background coroutine, the
// test acts on it through screen(), and the answer arrives in result, which answered() watches.
class DisclosureFixture : public ::testing::Test {
public:
    void SetUp() override {
        shell::FallbackTranslations::preload();
        // The view holds a plain pointer to the router, so the router is made first and, in
        // TearDown, destroyed last.
        router = shell::createRouter(shell::ShellPages::placeholders(), notices);
        view = std::make_unique<platform::ui::RouterView>(router.get());
        view->resize(900, 640);
        view->show();
        router->start();
    }
    void TearDown() override {
        // Popping the page ends a question that is still open. The coroutine in showing() writes
        // to this fixture, so it has to finish before the view and the router go. A test that
        // never called open() has no result and passes the wait at once.
        router->popUntilFirst();
        EXPECT_TRUE(waitUntil([&] { return !result || result->has_value(); }));
        view.reset();
        router.reset();
    }

    void open(QString policy = QString::fromLatin1(kPolicy)) {
        // Sets the outer optional and leaves the inner one empty, which means asked but not
        // answered. Without this step showing() would have no inner optional to write its answer
        // to.
        result.emplace();
        // The coroutine is spawned and not awaited, because it ends only when the page is left and
        // the test has to act before that. The wait below holds the test until the page can be
        // found.
        platform::async::spawn(showing(std::move(policy)), "disclosure");
        ASSERT_TRUE(waitUntil([&] { return screen() != nullptr; }));
    }
    // Takes the address by value, so the coroutine owns it for as long as it is suspended.
    QCoro::Task<void> showing(QString policy) {
        QWidget* context = router->navigatorKey()->currentContext();
        QCoro::Task<bool> asking = AccessibilityDisclosureScreen::show(context, std::move(policy));
        const bool answer = co_await asking;
        result->emplace(answer);
    }
    // Looks the page up afresh on each call instead of keeping a pointer, so a test can also use
    // it to see that the page has gone. Hidden pages are passed over.
    AccessibilityDisclosureScreen* screen() const {
        for (auto* shown : view->findChildren<AccessibilityDisclosureScreen*>()) {
            if (shown->isVisible()) {
                return shown;
            }
        }
        return nullptr;
    }
    // False both before open() and while the page waits. A decline counts as answered, since the
    // inner optional then holds false.
    bool answered() const { return result && result->has_value(); }

    shell::UiNotificationCubit notices;
    std::unique_ptr<platform::ui::Router> router;
    std::unique_ptr<platform::ui::RouterView> view;
    tandrell::testkit::BrowserDouble browser;
    // Set while a page is shown: its answer once it has one.
    std::optional<std::optional<bool>> result;
};

// One way of leaving the page and the answer it must give. The action takes the base fixture
// because DisclosureLeaves is declared only after this struct.
struct LeaveCase {
    const char* name;
    std::function<void(DisclosureFixture&)> leave;
    bool answer;
};

class DisclosureLeaves : public DisclosureFixture, public ::testing::WithParamInterface<LeaveCase> {
public:
    // Takes a pointer to the getter and not a button, since the cases are listed before any page
    // exists. The button is fetched from the page at the moment of the click.
    void click(QPushButton* (AccessibilityDisclosureScreen::*button)() const) {
        QTest::mouseClick((screen()->*button)(), Qt::LeftButton);
    }
};

// Reading the value is allowed only once an answer is there, hence the fatal assertion on the
// first wait. The page's disappearance gets a wait of its own, so the test doesn't depend on which
// of the two comes first.
TEST_P(DisclosureLeaves, AnswersWhatTheUserChose) {
    open();
    GetParam().leave(*this);
    ASSERT_TRUE(waitUntil([&] { return answered(); }));
    EXPECT_EQ(result->value(), GetParam().answer);
    EXPECT_TRUE(waitUntil([&] { return screen() == nullptr; }));
}

// Closing the page without pressing a button must give false, the same answer as declining, so
// only Accept yields true.
INSTANTIATE_TEST_SUITE_P(Results, DisclosureLeaves,
                         ::testing::Values(LeaveCase{"accept",
                                                     [](DisclosureFixture& f) {
                                                         // The downcast holds because each test of this suite
                                                         // is an object derived from DisclosureLeaves.
                                                         static_cast<DisclosureLeaves&>(f).click(
                                                             &AccessibilityDisclosureScreen::acceptButton);
                                                     },
                                                     true},
                                           LeaveCase{"decline",
                                                     [](DisclosureFixture& f) {
                                                         static_cast<DisclosureLeaves&>(f).click(
                                                             &AccessibilityDisclosureScreen::declineButton);
                                                     },
                                                     false},
                                           LeaveCase{"closedWithoutAnAnswer",
                                                     [](DisclosureFixture& f) { f.router->popUntilFirst(); },
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisclosureFixture, CoversTheWindowAndEscapeOrAClickBesideLeaveItOpen) {
    open();
    auto* overlay = view->findChild<platform::ui::DialogOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->fullWindow());
    // The page fills the view, 900 by 640 here, so no strip beside it is left to click on.
    EXPECT_EQ(screen()->size(), view->size());
    // Escape on a button, on the page itself, and on the layer holding it.
    QTest::keyClick(screen()->acceptButton(), Qt::Key_Escape);
    QTest::keyClick(screen(), Qt::Key_Escape);
    QTest::keyClick(overlay, Qt::Key_Escape);
    QTest::mouseClick(screen()->scrollArea()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    // The checks below expect that nothing happened. Letting pending events run first gives an
    // unwanted close the chance to show itself.
    tandrell::shell::testkit::settle();
    EXPECT_NE(screen(), nullptr);
    EXPECT_FALSE(answered());
    // Accepting afterwards shows that the ignored keys and the click left the page working, and
    // that its answer is still to be given.
    QTest::mouseClick(screen()->acceptButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return answered(); }));
    EXPECT_TRUE(result->value());
}

TEST_F(DisclosureFixture, WithoutTranslationsEveryTextIsItsKeyInTheListedOrder) {
    // An empty table has no entry for any key, so the page shows the keys themselves and its order
    // can be compared without depending on wording.
    shell::Translations::install(view.get(), std::make_shared<const shell::Translations>());
    open();
    AccessibilityDisclosureScreen* page = screen();
    QWidget* bar = page->findChild<QWidget*>(QStringLiteral("AccessibilityDisclosureBar"));
    QWidget* footer = page->findChild<QWidget*>(QStringLiteral("AccessibilityDisclosureFooter"));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(textsIn(bar), barKeys());
    // The widget inside the scroll area is searched, not the viewport, so the texts below the
    // visible part are included and the scroll position plays no role.
    EXPECT_EQ(textsIn(page->scrollArea()->widget()), bodyKeys());
    EXPECT_EQ(textsIn(footer), footerKeys());
    // 1 in the bar, 48 in the body and 3 in the footer. The fixed total catches a section dropped
    // from both the page and the lists above, which the comparisons alone would let through.
    EXPECT_EQ(barKeys().size() + bodyKeys().size() + footerKeys().size(), 52u);
    // The bar has nothing to press: no way back but the two buttons.
    EXPECT_TRUE(bar->findChildren<QAbstractButton*>().isEmpty());
    // Decline and Accept share the row equally, Decline first.
    EXPECT_EQ(page->declineButton()->width(), page->acceptButton()->width());
    // Both x values are relative to the buttons' parents, so the comparison relies on the two
    // sharing one row.
    EXPECT_LT(page->declineButton()->x(), page->acceptButton()->x());
}

TEST_F(DisclosureFixture, TextsComeFromTheTranslationsInUse) {
    // One replaced text is a button and the other the third bullet of a section, so both kinds of
    // widget are covered.
    shell::Translations::install(
        view.get(), std::make_shared<const shell::Translations>(shell::TranslationTable{
                        {QStringLiteral("accessibilityDisclosureAccept"), QStringLiteral("Allow")},
                        {QStringLiteral("accessibilityDisclosureNotDo3"), QStringLiteral("<b>never</b>")}}));
    open();
    EXPECT_EQ(screen()->acceptButton()->text(), QStringLiteral("Allow"));
    const auto labels = screen()->findChildren<QLabel*>();
    const auto marked = std::find_if(labels.begin(), labels.end(),
                                     [](QLabel* l) { return l->text() == QStringLiteral("<b>never</b>"); });
    ASSERT_NE(marked, labels.end());
    // text() returns the string with its tags whatever the format is. Only the format tells that
    // the label shows the tags as characters and doesn't turn them into bold type.
    EXPECT_EQ((*marked)->textFormat(), Qt::PlainText);
}

// One address given to the page, and whether a click on the link may hand it to the browser.
struct LinkCase {
    const char* name;
    QString address;
    bool opens;
};

class DisclosureLink : public DisclosureFixture, public ::testing::WithParamInterface<LinkCase> {};

// Whatever the address, following the link is no answer: the page stays and the question remains
// open.
TEST_P(DisclosureLink, OpensOnlyAnHttpsAddressInTheBrowserAndStaysOpen) {
    open(GetParam().address);
    QTest::mouseClick(screen()->privacyLink(), Qt::LeftButton);
    tandrell::shell::testkit::settle();
    if (GetParam().opens) {
        // Fatal, because the next line reads the first entry. The exact count also catches one
        // click opening the page twice.
        ASSERT_EQ(browser.opened.size(), 1u);
        EXPECT_EQ(browser.opened[0], QUrl(GetParam().address));
    } else {
        EXPECT_TRUE(browser.opened.empty());
    }
    EXPECT_NE(screen(), nullptr);
    EXPECT_FALSE(answered());
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, DisclosureLink,
    ::testing::Values(LinkCase{"https", QString::fromLatin1(kPolicy), true},
                      LinkCase{"plainHttp", QStringLiteral("http://tandrell.example/privacy-policy"), false},
                      LinkCase{"noHost", QStringLiteral("https:///privacy-policy"), false},
                      LinkCase{"notAnAddress", QStringLiteral("privacy policy"), false},
                      LinkCase{"none", QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the address the build supplies for the two properties that the link cases above depend
// on, so the real link isn't one the page would refuse.
TEST(DisclosureBuild, ThePrivacyAddressIsTheBuildsHttpsPage) {
    const QUrl address(privacyPolicyAddress());
    EXPECT_EQ(address.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(address.host().isEmpty());
}

// Builds the page directly, without router or view, and takes two pictures per scene: the top and
// the end. The checks ask only that a picture was saved and don't compare it with an earlier one.
TEST(DisclosureScreenshots, LightAndDark) {
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        // Declared before the root so that it is destroyed after it, since the page is constructed
        // with this handle.
        platform::ui::DialogHandle handle(nullptr, 0);
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(scene, [&](QWidget*) -> QWidget* {
            auto* page =
                new AccessibilityDisclosureScreen(QString::fromLatin1(kPolicy), handle, scene.theme());
            // Makes the page paint its own background, in the theme colour set as the Window role
            // below.
            page->setAutoFillBackground(true);
            QPalette palette = page->palette();
            palette.setColor(QPalette::Window, scene.theme().colors.background);
            page->setPalette(palette);
            return page;
        }));
        root->show();
        shell::testkit::settle();
        EXPECT_FALSE(shell::testkit::saveScreenshot(root.get(), "accessibility_disclosure_" + scene.suffix())
                         .isEmpty());
        // The end of the page: the choice, the link and the buttons.
        auto* page = root->findChild<AccessibilityDisclosureScreen*>();
        // The scroll range is known only after layout, so this comes after the first settle().
        // Read earlier, the maximum could still be 0 and the second picture would repeat the
        // first.
        page->scrollArea()->verticalScrollBar()->setValue(page->scrollArea()->verticalScrollBar()->maximum());
        shell::testkit::settle();
        EXPECT_FALSE(
            shell::testkit::saveScreenshot(root.get(), "accessibility_disclosure_end_" + scene.suffix())
                .isEmpty());
    }
}

}  // namespace
}  // namespace tandrell::remote_control
