// The profile card of a group and of a direct chat as dialogs, in the light, dark and right-to-left forms.
#include "chat/screens/profile/avatar_fullscreen_viewer.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "chat/screens/profile/chat_profile_preview_body.h"
#include "platform/async/spawn.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/navigator_key.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/support/wait_for.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

// Only the name is given. The other fields keep their default values, so a card built from these
// people shows what it can do with names alone.
core::models::GetChatParticipantInfo person(std::string name) {
    core::models::GetChatParticipantInfo info;
    info.name = std::move(name);
    return info;
}

// Mute follows the group flag, so the pair of cards covers both the muted and the unmuted form,
// while both are pinned.
core::models::GetChatItem card(bool group) {
    core::models::GetChatItem chat;
    chat.id = 12;
    chat.isGroup = group;
    chat.isMuted = group;
    chat.isPinned = true;
    // The literal has to stay a valid timestamp, since the parse result is dereferenced at once.
    chat.createdAt = *core::DateTime::parseIso8601("2024-03-01T09:30:00Z");
    // This name begins with a four-byte UTF-8 character, which takes two UTF-16 units in a
    // QString. Together with the empty client name below, it puts the awkward cases for names on
    // the card.
    chat.userParticipantsInfo = {person("Dana Agent"), person("\xF0\x9F\x98\x80 Robin")};
    chat.clientParticipantsInfo = {person("Sam Client"), person("")};
    return chat;
}

// A window of one scene holding a router view over an empty first page.
struct RoutedScene {
    static platform::ui::RouteTable table() {
        platform::ui::RouteTable routes;
        routes.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                         [](const platform::ui::RouteContext&) -> QWidget* {
                             return new QWidget;
                         }});
        return routes;
    }
    explicit RoutedScene(const shell::testkit::Scene& scene)
        : router(table(), std::make_shared<platform::ui::NavigatorKey>()),
          root(shell::testkit::sceneRoot(
              scene,
              [this](QWidget*) {
                  return new platform::ui::RouterView(
                      &router, nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
              },
              {720, 820})) {
        root->show();
    }

    // Declared before root because the router view built for root takes its address. Members are
    // destroyed in reverse, so the widgets go first and do not outlive the router they point to.
    platform::ui::Router router;
    std::unique_ptr<QWidget> root;
};

TEST(ProfileScreenshots, GroupAndDirectCards) {
    shell::FallbackTranslations::preload();
    // The two flags are set one at a time, never together. Three scenes with two kinds of card
    // make six pictures.
    const shell::testkit::Scene scenes[] = {{false, false}, {true, false}, {false, true}};
    for (const shell::testkit::Scene& scene : scenes) {
        for (const bool group : {true, false}) {
            // A fresh scene for each card starts with the first page alone on the stack, which is
            // what makes the exact depth checked below meaningful.
            RoutedScene routed(scene);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(routed.root.get()));
            shell::testkit::settle();
            platform::ui::Router& router = routed.router;
            QWidget* root = routed.root.get();
            auto* page = root->findChild<platform::ui::RouterView*>();
            // The task is spawned and not awaited, so the test can go on and photograph the card
            // while it is open.
            platform::async::spawn(
                showChatProfilePreview(page, card(group),
                                       group ? QStringLiteral("Support team") : QStringLiteral("Dana Agent")),
                "profile");
            shell::testkit::settle(100);
            // One entry is the first page, the other is the card.
            ASSERT_EQ(router.stack().size(), 2u);
            const QString path = shell::testkit::saveScreenshot(
                root, QStringLiteral("chat_profile_%1_%2").arg(group ? "group" : "direct", scene.suffix()));
            // Reading the file back yields a null image when it is absent or cannot be decoded, so
            // this checks the written picture and not just the returned path.
            EXPECT_FALSE(QImage(path).isNull());
            // The card is closed and the event loop run before the scene goes out of scope, which
            // lets the spawned task end while its page still exists.
            router.pop();
            shell::testkit::settle();
        }
    }
}

// A picture with a face-like mark, held by the image loader so nothing is fetched.
std::string heldPicture() {
    const QString url = QStringLiteral("https://pictures.test/team.png");
    QImage image(480, 360, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient ground(0, 0, 480, 360);
    ground.setColorAt(0, QColor(0x1e, 0x88, 0xe5));
    ground.setColorAt(1, QColor(0x43, 0xa0, 0x47));
    // A new QImage has uninitialised pixels. Filling the whole rectangle gives each one a value
    // before the circle goes on top.
    painter.fillRect(image.rect(), ground);
    painter.setBrush(QColor(0xff, 0xe0, 0xb2));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPoint(240, 180), 110, 110);
    // Painting ends here so that the cache receives a finished image with no painter active on it.
    painter.end();
    // The key comes from the loader's own function, so a lookup of this address with the same
    // default second argument finds the image.
    platform::ui::ImageCache::instance().insert(platform::ui::ImageLoader::cacheKey(QUrl(url), {}), image);
    return url.toStdString();
}

// Sees the picture's flight over the window start and end.
class FlightWatch : public QObject {
public:
    // The filter sees events sent to the window itself, so only its direct children are noticed.
    // Qt drops the filter when this object is destroyed.
    explicit FlightWatch(QWidget* window) { window->installEventFilter(this); }
    // True once a flight has been seen and none is left. Before the click the count is 0, so the
    // answer is false; during the flight the child is alive, so still false; after its deletion
    // the pointer is null and the count is 1, so true.
    bool landed() const {
        for (const QPointer<QObject>& child : added_) {
            if (child && child->objectName() == QLatin1String("heroFlight"))
                return false;
        }
        return flights_ > 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Qt reports ChildAdded while the child may still be under construction, before its name
        // is set. Only the pointer is kept here, and the name is read at ChildPolished or later.
        if (event->type() == QEvent::ChildAdded)
            added_.push_back(static_cast<QChildEvent*>(event)->child());
        if (event->type() == QEvent::ChildPolished &&
            static_cast<QChildEvent*>(event)->child()->objectName() == QLatin1String("heroFlight"))
            ++flights_;
        // The events are only watched, so the window still gets them.
        return false;
    }

private:
    // A QPointer turns null when its child is deleted, which is how the end of a flight shows.
    std::vector<QPointer<QObject>> added_;
    // Tells a flight that has ended from one that has not begun, as neither leaves a living child.
    int flights_ = 0;
};

TEST(ProfileScreenshots, FullScreenPicture) {
    shell::FallbackTranslations::preload();
    const shell::testkit::Scene scenes[] = {{false, false}, {true, false}, {false, true}};
    for (const shell::testkit::Scene& scene : scenes) {
        RoutedScene routed(scene);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(routed.root.get()));
        shell::testkit::settle();
        platform::ui::Router& router = routed.router;
        QWidget* root = routed.root.get();
        auto* page = root->findChild<platform::ui::RouterView*>();
        core::models::GetChatItem chat = card(true);
        chat.profilePicture.emplace();
        chat.profilePicture->fileUrl = heldPicture();
        platform::async::spawn(showChatProfilePreview(page, chat, QStringLiteral("Support team")), "profile");
        shell::testkit::settle(100);
        auto* body = root->findChild<ChatProfilePreviewBody*>();
        ASSERT_NE(body, nullptr);
        shell::testkit::saveScreenshot(root,
                                       QStringLiteral("chat_profile_group_picture_%1").arg(scene.suffix()));
        // Installed once the card is up and before the click, so the children it records are those
        // added from the click on.
        FlightWatch flight(root);
        QTest::mouseClick(body->largeAvatar(), Qt::LeftButton);
        // Without this wait the screenshot could catch the picture halfway between the avatar and
        // the full screen.
        ASSERT_TRUE(testkit::waitUntil([&] { return flight.landed(); }));
        shell::testkit::settle();
        // The first page, the card and the full-screen picture.
        ASSERT_EQ(router.stack().size(), 3u);
        const QString path = shell::testkit::saveScreenshot(
            root, QStringLiteral("chat_profile_fullscreen_%1").arg(scene.suffix()));
        EXPECT_FALSE(QImage(path).isNull());
        // A single pop would leave the card open under the picture, so both are removed.
        router.popUntilFirst();
        shell::testkit::settle();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
