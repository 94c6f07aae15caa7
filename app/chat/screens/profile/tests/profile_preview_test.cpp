// The profile card: its texts, rows and sections for direct chats and groups.
#include "chat/screens/profile/avatar_fullscreen_viewer.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "chat/screens/profile/chat_profile_preview_body.h"
#include "platform/async/spawn.h"
#include "platform/ui/image_cache.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/navigator_key.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_theme.h"
#include "shell/widgets/avatar_circle.h"
#include "testing/support/animation_clock.h"
#include "testing/support/wait_for.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

using core::models::GetChatItem;
using core::models::GetChatParticipantInfo;

// An empty picture leaves profilePicture unset, rather than set with an empty URL.
GetChatParticipantInfo person(std::string name, std::string picture = {}) {
    GetChatParticipantInfo info;
    info.name = std::move(name);
    if (!picture.empty()) {
        info.profilePicture.emplace();
        info.profilePicture->fileUrl = std::move(picture);
    }
    return info;
}

// Builds the chat the tests share. Its id gives the hero tag "chat-profile-avatar-77", and its
// start is late enough in the UTC day to fall on 2 March in local time. Names count from 0 in each
// list, so two agents and one client are "Agent 0", "Agent 1" and "Client 0", which lets a test
// check the order across both lists.
GetChatItem chatWith(bool isGroup, std::size_t agents, std::size_t clients) {
    GetChatItem chat;
    chat.id = 77;
    chat.isGroup = isGroup;
    chat.createdAt = *core::DateTime::parseIso8601("2024-03-01T23:30:00Z");
    for (std::size_t i = 0; i < agents; ++i) {
        chat.userParticipantsInfo.push_back(person("Agent " + std::to_string(i)));
    }
    for (std::size_t i = 0; i < clients; ++i) {
        chat.clientParticipantsInfo.push_back(person("Client " + std::to_string(i)));
    }
    return chat;
}

// For a group the kind line adds both lists, so 2 agents and 1 client make 3; for a direct chat
// the counts are ignored. One takes the singular, while zero takes the plural.
TEST(ProfileTexts, KindLineHeadingAndHeroTag) {
    struct Case {
        const char* what;
        GetChatItem chat;
        const char* kind;
    };
    const Case cases[] = {
        {"a direct chat, whatever its lists hold", chatWith(false, 2, 1), "Direct chat"},
        {"a group of one", chatWith(true, 1, 0), "1 participant"},
        {"a group of none", chatWith(true, 0, 0), "0 participants"},
        {"a group of three", chatWith(true, 2, 1), "3 participants"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profileKindLine(c.chat), QString::fromLatin1(c.kind)) << c.what;
    }
    EXPECT_EQ(participantsHeading(1), QStringLiteral("1 participant"));
    EXPECT_EQ(participantsHeading(2), QStringLiteral("2 participants"));
    EXPECT_EQ(chatProfileHeroTag(42), QStringLiteral("chat-profile-avatar-42"));
    // The id is appended as it is, so a negative one keeps its sign after the separating dash.
    EXPECT_EQ(chatProfileHeroTag(-1), QStringLiteral("chat-profile-avatar--1"));
}

// The initial is the first character as a reader sees it, upper-cased where it has a case, not the
// first UTF-16 unit. Cutting after one unit would split the emoji's surrogate pair, drop the skin
// tone or lose the accent. A name that is empty or all spaces gives a question mark.
TEST(ProfileTexts, InitialsKeepAWholeFirstCharacter) {
    struct Case {
        QString name;
        QString initial;
    };
    const Case cases[] = {
        {QStringLiteral("dana"), QStringLiteral("D")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("   "), QStringLiteral("?")},
        {QString::fromUtf8("\xF0\x9F\x98\x80 smile"),
         QString::fromUtf8("\xF0\x9F\x98\x80")},  // outside the BMP
        {QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok"),
         QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD")},               // with a skin tone
        {QString::fromUtf8("e\xCC\x81mile"), QString::fromUtf8("E\xCC\x81")},  // a combining accent
        {QString::fromUtf8("\xC3\xA9lise"), QString::fromUtf8("\xC3\x89")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::AvatarCircle::initialOf(c.name), c.initial) << c.name.toStdString();
    }
}

// TZ is set for this program: 23:30 UTC on 1 March is already 2 March in Berlin.
TEST(ProfileTexts, TheStartDayIsLocal) {
    EXPECT_EQ(profileStartedText(*core::DateTime::parseIso8601("2024-03-01T23:30:00Z")),
              QStringLiteral("Mar 2, 2024"));
    // Noon UTC is 13:00 in Berlin, so here the day and the year must stay as they are.
    EXPECT_EQ(profileStartedText(*core::DateTime::parseIso8601("2024-12-31T12:00:00Z")),
              QStringLiteral("Dec 31, 2024"));
}

// The start row is there in every case; the notifications and pinned rows appear only when their
// flag is set, in that order. The case with both flags fixes their order relative to each other.
TEST(ProfileCard, MetaRowsComeInTheirOrder) {
    struct Case {
        const char* what;
        bool muted, pinned;
        std::vector<QString> labels;
    };
    const Case cases[] = {
        {"plain", false, false, {"Conversation started"}},
        {"muted", true, false, {"Conversation started", "Notifications"}},
        {"pinned", false, true, {"Conversation started", "Pinned"}},
        {"both", true, true, {"Conversation started", "Notifications", "Pinned"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetChatItem chat = chatWith(false, 1, 1);
        chat.isMuted = c.muted;
        chat.isPinned = c.pinned;
        ChatProfilePreviewBody body(chat, QStringLiteral("Dana"), shell::lightTheme());
        std::vector<QString> labels;
        for (const auto& [label, value] : body.metaRows()) {
            labels.push_back(label);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(body.metaRows().front().second, QStringLiteral("Mar 2, 2024"));
        // Pinned is last whether or not the chat is muted, so back() finds its row in both pinned
        // cases.
        if (c.pinned) {
            EXPECT_EQ(body.metaRows().back().second, QStringLiteral("Stays at the top of your chats"));
        }
    }
}

// A section needs both a group and at least one participant. The direct chat has three people in
// its lists and still gets none, which shows that the group flag decides first.
TEST(ProfileCard, ParticipantsOnlyForAGroupWithSome) {
    struct Case {
        const char* what;
        GetChatItem chat;
        std::vector<QString> names;  // empty: no section
    };
    const Case cases[] = {
        {"direct", chatWith(false, 2, 1), {}},
        {"empty group", chatWith(true, 0, 0), {}},
        {"group: agents, then clients", chatWith(true, 2, 1), {"Agent 0", "Agent 1", "Client 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChatProfilePreviewBody body(c.chat, QStringLiteral("Team"), shell::lightTheme());
        if (c.names.empty()) {
            EXPECT_EQ(body.participantsSection(), nullptr);
            continue;
        }
        // Must stop the test here when it fails, as the lines below dereference the section.
        ASSERT_NE(body.participantsSection(), nullptr);
        std::vector<QString> names;
        // findChildren lists siblings in child order, so the names come out in the order the rows
        // were added, agents before clients.
        for (auto* label :
             body.participantsSection()->findChildren<QLabel*>(QStringLiteral("participantName"))) {
            names.push_back(label->text());
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(
            body.participantsSection()->findChild<QLabel*>(QStringLiteral("participantsHeading"))->text(),
            participantsHeading(c.names.size()));
    }
}

// In a right-to-left window the rows' Latin texts start at the right, beside their icon or avatar, and move
// back when the window turns left-to-right.
TEST(ProfileCard, RowTextsStartWhereTheWindowReads) {
    // The body is a child of this window, so it inherits the layout direction set below and is
    // deleted with the window.
    QWidget window;
    // A group with people in it and a pinned row, so that each of the four label names looked up
    // below exists.
    GetChatItem chat = chatWith(true, 1, 1);
    chat.isPinned = true;
    auto* body = new ChatProfilePreviewBody(chat, QStringLiteral("Team"), shell::lightTheme(), &window);
    const QStringList rowTexts = {QStringLiteral("metaLabel"), QStringLiteral("metaValue"),
                                  QStringLiteral("participantsHeading"), QStringLiteral("participantName")};
    // Right-to-left comes first, so the second pass checks that labels already moved to the right
    // go back.
    for (const auto& [direction, side] :
         {std::pair{Qt::RightToLeft, Qt::AlignRight}, std::pair{Qt::LeftToRight, Qt::AlignLeft}}) {
        window.setLayoutDirection(direction);
        for (const QString& name : rowTexts) {
            const auto labels = body->findChildren<QLabel*>(name);
            // Without this a renamed label would give an empty list, and the loop below would pass
            // without checking anything.
            ASSERT_FALSE(labels.isEmpty()) << name.toStdString();
            for (const QLabel* label : labels) {
                // AlignAbsolute belongs to the horizontal mask and stops Qt from mirroring left
                // and right by direction. Without it, AlignRight in a right-to-left widget would
                // be drawn at the left.
                EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, side | Qt::AlignAbsolute)
                    << name.toStdString() << " " << direction;
            }
        }
    }
}

// The empty title gives the question mark as the letter, and the chat has no picture, so a click
// must not emit pictureTapped. The hero tag is set all the same.
TEST(ProfileCard, WithoutAPictureTheLetterAvatarIgnoresTaps) {
    shell::FallbackTranslations::preload();
    ChatProfilePreviewBody body(chatWith(false, 1, 0), QString(), shell::lightTheme());
    // largeAvatar() returns a plain QWidget; the cast holds only as long as the body builds it as
    // an AvatarCircle.
    auto* avatar = static_cast<shell::AvatarCircle*>(body.largeAvatar());
    EXPECT_EQ(avatar->fallbackText(), QStringLiteral("?"));
    EXPECT_EQ(avatar->property("heroTag").toString(), QStringLiteral("chat-profile-avatar-77"));
    EXPECT_EQ(body.closeButton()->toolTip(), QStringLiteral("Close"));
    int taps = 0;
    QObject::connect(&body, &ChatProfilePreviewBody::pictureTapped, [&] { ++taps; });
    body.show();
    QTest::mouseClick(avatar, Qt::LeftButton);
    EXPECT_EQ(taps, 0);
}

// A picture the image loader already holds, so nothing is fetched.
QString cachedPicture(const QString& url, QSize size) {
    // The image goes in under the key the loader itself computes for this URL; under another key
    // the loader would not find it. The URL is returned so that the call can stand where a picture
    // URL is needed.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(0x2e, 0x7d, 0x32));
    platform::ui::ImageCache::instance().insert(platform::ui::ImageLoader::cacheKey(QUrl(url), {}), image);
    return url;
}

TEST(AvatarViewer, ZoomRunsFromFittedInsideToFourTimesCovering) {
    const QString url = cachedPicture(QStringLiteral("https://pictures.test/wide.png"), {400, 200});
    AvatarFullscreenViewer viewer(url, QStringLiteral("Dana"), chatProfileHeroTag(77));
    viewer.resize(800, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    platform::ui::ZoomPanView* zoom = viewer.zoomView();
    ASSERT_FALSE(zoom->image().isNull());
    EXPECT_EQ(zoom->property("heroTag").toString(), QStringLiteral("chat-profile-avatar-77"));
    // Fitted inside 800 x 600: 2 (width bound); covering: 3; the most: 4 x 3.
    EXPECT_DOUBLE_EQ(zoom->scale(), 2.0);
    // At scale 2 the picture is 800 x 400, centred in a height of 600, which leaves 100 above and
    // below.
    EXPECT_EQ(viewer.pictureRect(), QRect(0, 100, 800, 400));
    const QPointF centre(400, 300);
    // Both zooms aim far past a limit and must be held there: 2 x 100 = 200 stops at 12, then 12 x
    // 0.001 = 0.012 stops at 2.
    zoom->zoomBy(100, centre);
    EXPECT_DOUBLE_EQ(zoom->scale(), 12.0);
    zoom->zoomBy(0.001, centre);
    EXPECT_DOUBLE_EQ(zoom->scale(), 2.0);
}

TEST(AvatarViewer, ATapClosesWhileADragOnlyPans) {
    const QString url = cachedPicture(QStringLiteral("https://pictures.test/square.png"), {300, 300});
    AvatarFullscreenViewer viewer(url, QStringLiteral("Dana"), chatProfileHeroTag(77));
    viewer.resize(600, 600);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    platform::ui::ZoomPanView* zoom = viewer.zoomView();
    // The 300 x 300 picture fits the 600 x 600 view at scale 2, so this makes 6, under the limit
    // of 8. It is then 1800 wide and has room to pan.
    zoom->zoomBy(3, QPointF(300, 300));
    QSignalSpy closes(&viewer, &AvatarFullscreenViewer::closeRequested);

    const QPointF before = zoom->offset();
    // Pressed at (300, 300) and released at (380, 360): the offset must follow the pointer one to
    // one, by (80, 60), whatever the zoom.
    QTest::mousePress(zoom, Qt::LeftButton, {}, QPoint(300, 300));
    QTest::mouseMove(zoom, QPoint(340, 330));
    QTest::mouseMove(zoom, QPoint(380, 360));
    QTest::mouseRelease(zoom, Qt::LeftButton, {}, QPoint(380, 360));
    // Lets a close that the release might have queued arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(closes.count(), 0) << "a drag never closes";
    EXPECT_EQ(zoom->offset(), before + QPointF(80, 60));

    QTest::mouseClick(zoom, Qt::LeftButton, {}, QPoint(200, 200));
    // QSignalSpy::wait() succeeds only for a signal emitted after it starts, so this expects the
    // tap's close to come later from the event loop, not from within the click.
    EXPECT_TRUE(closes.wait());
    EXPECT_EQ(closes.count(), 1);

    // The back button closes at once, so its signal is counted without waiting.
    QTest::mouseClick(viewer.backButton(), Qt::LeftButton);
    EXPECT_EQ(closes.count(), 2);
}

// Sees the pictures in flight over a window: for each flight, the places it was drawn at (window
// coordinates).
class FlightRecorder : public QObject {
public:
    // The filter sits on the window because a child's polish event is sent to its parent, and the
    // overlay is the window's direct child.
    explicit FlightRecorder(QWidget* window) { window->installEventFilter(this); }
    // Turns null when the overlay is deleted, which is how the tests see that a flight has ended.
    QPointer<QWidget> flight;  // the one in the air
    std::vector<std::vector<QRect>> flights;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // ChildAdded would come too early: it is sent while the QWidget base is being constructed,
        // before the overlay has its name. Polishing happens on show, when the overlay already
        // lies over its source, so the first recorded place is the true start.
        if (event->type() == QEvent::ChildPolished) {
            auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child());
            if (child && child->objectName() == QLatin1String("heroFlight") && child != flight) {
                flight = child;
                flights.push_back({child->geometry()});
                child->installEventFilter(this);
            }
        } else if (watched == flight && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            // One setGeometry can send both a move and a resize with the same final geometry; that
            // place is recorded once.
            if (flights.back().back() != flight->geometry())
                flights.back().push_back(flight->geometry());
        }
        // Events are only watched, so they go on to their widget.
        return false;
    }
};

// The card on a real router: a tap on its picture opens the viewer over the whole window, and back closes
// it again to the card, the picture flying back into the card's avatar.
TEST(AvatarViewer, OpensFromTheCardAndClosesBackToIt) {
    shell::FallbackTranslations::preload();
    platform::ui::RouteTable table;
    table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                    [](const platform::ui::RouteContext&) -> QWidget* {
                        return new QWidget;
                    }});
    platform::ui::Router router(std::move(table), std::make_shared<platform::ui::NavigatorKey>());
    // With a transition time of zero the routes don't animate, and the movement measured is the
    // flight's own.
    platform::ui::RouterView view(&router, nullptr,
                                  platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
    view.resize(720, 820);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_TRUE(router.isReady());

    GetChatItem chat = chatWith(true, 1, 1);
    chat.profilePicture.emplace();
    chat.profilePicture->fileUrl =
        cachedPicture(QStringLiteral("https://pictures.test/group.png"), {200, 200}).toStdString();
    // Checks that the URL set above is the one the chat reports; without a picture a tap on the
    // avatar opens nothing.
    ASSERT_EQ(chat.profilePictureUrl().value_or(""), "https://pictures.test/group.png");
    QSignalSpy changes(&router, &platform::ui::Router::stackChanged);
    platform::async::spawn(showChatProfilePreview(&view, chat, QStringLiteral("Team")), "profile");
    // The preview is started as a separate task, so the card is waited for instead of expected at
    // once.
    ASSERT_TRUE(testkit::waitUntil([&] { return view.findChild<ChatProfilePreviewBody*>() != nullptr; }));
    auto* body = view.findChild<ChatProfilePreviewBody*>();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(body->window()));
    ASSERT_TRUE(testkit::waitUntil([&] { return body->largeAvatar()->isVisible(); }));

    // Installed before the tap, or the start of the first flight would be missed.
    FlightRecorder recorder(&view);
    QTest::mouseClick(body->largeAvatar(), Qt::LeftButton);
    // Three routes: the home page, the card and the viewer.
    ASSERT_TRUE(testkit::waitUntil([&] { return router.stack().size() == 3u; }));
    AvatarFullscreenViewer* viewer = nullptr;
    ASSERT_TRUE(testkit::waitUntil([&] {
        viewer = view.findChild<AvatarFullscreenViewer*>();
        return viewer != nullptr && viewer->isVisible();
    }));
    EXPECT_EQ(viewer->titleLabel()->text(), QStringLiteral("Team"));
    EXPECT_FALSE(viewer->zoomView()->image().isNull());
    EXPECT_EQ(viewer->mapTo(&view, QPoint(0, 0)), QPoint(0, 0));
    EXPECT_EQ(viewer->size(), view.size());

    // The flight in is over before the way back starts.
    ASSERT_TRUE(
        testkit::waitUntil([&] { return recorder.flights.size() == 1u && recorder.flight == nullptr; }));
    // Both rectangles are mapped into the view's coordinates, the ones the recorder uses.
    const QRect shown(viewer->mapTo(&view, viewer->pictureRect().topLeft()), viewer->pictureRect().size());
    const QRect avatar(body->largeAvatar()->mapTo(&view, QPoint(0, 0)), body->largeAvatar()->size());
    ASSERT_FALSE(shown.isEmpty());
    // If the two were equal, the checks on where a flight starts and ends would prove nothing.
    ASSERT_NE(shown, avatar);
    EXPECT_EQ(recorder.flights[0].front(), avatar);
    EXPECT_EQ(recorder.flights[0].back(), shown);

    // Created only now: the first flight ran in real time, while the one back is stepped by hand
    // so that it can be stopped half way.
    testkit::AnimationClock clock;
    QTest::mouseClick(viewer->backButton(), Qt::LeftButton);
    ASSERT_TRUE(testkit::waitUntil([&] { return router.stack().size() == 2u; }));
    // The card stayed open beneath the viewer, so there is an avatar to fly back to.
    EXPECT_NE(view.findChild<ChatProfilePreviewBody*>(), nullptr);
    ASSERT_TRUE(testkit::waitUntil([&] { return recorder.flights.size() == 2u; }));
    // A reference into the outer vector: a third flight would grow that vector and could leave it
    // dangling.
    const std::vector<QRect>& back = recorder.flights[1];
    EXPECT_EQ(back.front(), shown) << "it leaves from the picture as it showed";
    // 100 of the 200 ms. InOutCubic is symmetric, so half the time is also half the distance.
    clock.step(HeroFlight::kDuration / 2);
    // Half way along its curve it is half way between, shrinking.
    const QRect half = back.back();
    // Two pixels of slack cover the rounding of the position, the size and the integer centres.
    EXPECT_LE(std::abs(half.center().x() - (shown.center().x() + avatar.center().x()) / 2), 2);
    EXPECT_LE(std::abs(half.center().y() - (shown.center().y() + avatar.center().y()) / 2), 2);
    EXPECT_LT(half.width(), shown.width());
    EXPECT_GT(half.width(), avatar.width());
    // Goes 20 ms past the end, so that the final value is reached.
    clock.step(HeroFlight::kDuration / 2 + 20ms);
    EXPECT_EQ(back.back(), avatar) << "it lands on the card's avatar";
    // The clock ran outside an event loop: its late deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(recorder.flight, nullptr) << "and goes";
    // Takes the card off too, leaving the home page alone on the stack.
    router.pop();
}

}  // namespace
}  // namespace tandrell::chat::screens
