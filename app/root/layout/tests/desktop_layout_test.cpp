/*
 * Checks the desktop frame from outside: the tests change the route, the call state, the theme or
 * the unread counts held by the server double, then read the widgets, the painted pixels, the
 * requests received and the number of resyncs. A test that needs a session signs in before showing
 * the frame, because the bootstrap reads the sign-in state when it starts. Results that arrive
 * later are awaited with waitUntil, and absences are checked after a settle. Resetting root and
 * routerObject and showing again gives a new frame, while the chat and call holders live on
 * through the test.
 */
#include "../../settings/tests/settings_fixture.h"

#include "calls/call_cubit.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/chats_page.h"
#include "chat/screens/composer/message_input_bar.h"
#include "chat/screens/conversation/conversation_view.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/conversation_screen.h"
#include "chat/screens/header/conversation_app_bar.h"
#include "core/device/device_info_service.h"
#include "demo_content.h"
#include "platform/async/async_log.h"
#include "platform/system/console_line.h"
#include "root/layout/active_call_bar.h"
#include "root/layout/desktop_layout.h"
#include "root/layout/sidebar_item.h"
#include "shell/theme/app_colors_context.h"
#include "shell/widgets/avatar_circle.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QToolButton>

namespace tandrell::shell::testkit {
namespace {

using platform::ui::RouteContext;
using platform::ui::Transition;

// The signed-in frame with real chat and call holders against the API and real-time doubles.
class DesktopLayoutTest : public SettingsFixture {
protected:
    void SetUp() override {
        // The base comes first: the holders made below are built from its cubit, repository,
        // logger and storage.
        SettingsFixture::SetUp();
        core::DeviceInfoService::useStorage(secureStore);
        chat = std::make_unique<chat::ChatCubit>(*cubit, repository, logger);
        calls = std::make_unique<calls::CallCubit>(repository, logger, storage);
        // Lines go into printed so that printedLine can search them. The sink captures this, so
        // TearDown has to put the previous one back before the fixture goes.
        previousSink =
            platform::system::setConsoleSink([this](std::string_view line) { printed.emplace_back(line); });
    }
    void TearDown() override {
        // The order matters: the frame holds plain pointers to the chat and call holders, so the
        // widgets go first. The settle lets work already under way finish while the holders still
        // exist, and the base, whose objects the holders refer to, goes last.
        root.reset();
        routerObject.reset();
        settle(50);
        chat.reset();
        calls.reset();
        platform::system::setConsoleSink(previousSink);
        core::DeviceInfoService::useStorage(nullptr);
        SettingsFixture::TearDown();
    }

    DesktopLayoutServices services() {
        DesktopLayoutServices s;
        s.auth = cubit.get();
        s.chat = chat.get();
        s.calls = calls.get();
        s.configuration = configuration.get();
        s.repository = &repository;
        s.logger = &logger;
        // Stands in for the push-token manager. The body awaits nothing, so one call is one count
        // in resyncs.
        s.forceResync = [this]() -> QCoro::Task<void> {
            ++resyncs;
            co_return;
        };
        return s;
    }

    void showLayout(const QString& at, Scene scene = {}) {
        std::vector<platform::ui::RouteDefinition> pages;
        for (const char* path : {"/chats", "/settings", "/call", "/developer-options"}) {
            // The pages are bare widgets named after their path, so these tests look at the frame
            // alone.
            pages.push_back({QString::fromLatin1(path), QString(), QStringLiteral("signedIn"),
                             Transition::none, [](const RouteContext& context) -> QWidget* {
                                 auto* page = new QWidget;
                                 page->setObjectName(context.path);
                                 return page;
                             }});
        }
        // Must be set before show: the frame factory reads shellServices whenever it builds a
        // frame, including one built later when a test leaves the frame and comes back.
        shellServices = services();
        show(at, std::move(pages), scene, {1100, 700});
    }
    // The table needs the signed-in frame; it is added before the pages.
    void show(const QString& at, std::vector<platform::ui::RouteDefinition> pages, Scene scene,
              QSize size) override {
        frameFactory = [this](QWidget* content) -> QWidget* {
            return new DesktopLayout(shellServices, content);
        };
        SettingsFixture::show(at, std::move(pages), scene, size);
    }

    DesktopLayout* layout() const { return root->findChild<DesktopLayout*>(); }

    void setCall(std::optional<calls::CallStatus> status, std::optional<std::string> caller = "Bob") {
        // Works on a copy of the present state and replaces just the ongoing call, so the rest of
        // the call state carries over. An empty status removes the record altogether, which
        // differs from a record whose status is ended.
        calls::CallState next = calls->state();
        if (status) {
            calls::AppCallData call;
            call.uuid = "call-1";
            call.state = "active";
            call.callStatus = *status;
            call.caller_name = std::move(caller);
            next.ongoingCall = call;
        } else {
            next.ongoingCall.reset();
        }
        calls->emit(std::move(next));
        settle();
    }

    std::size_t requestsTo(const char* path) const {
        // Counts from the start of the test, across frames: a second frame's report makes it 2,
        // not 1 again.
        return server.requestsTo(QString::fromLatin1(path)).size();
    }
    bool printedLine(const std::string& part) const {
        return std::any_of(printed.begin(), printed.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    std::unique_ptr<chat::ChatCubit> chat;
    std::unique_ptr<calls::CallCubit> calls;
    DesktopLayoutServices shellServices;
    platform::system::ConsoleSink previousSink;
    std::vector<std::string> printed;
    int resyncs = 0;
};

TEST_F(DesktopLayoutTest, SelectionFollowsTheLocation) {
    signInAs("Ann");
    struct Case {
        const char* path;
        bool chats;
        bool call;
        bool settings;
    };
    // Chats stays selected on "/settings", together with the Settings item, and on
    // "/developer-options"; only "/call" takes the selection away from it.
    const Case cases[] = {
        {"/chats", true, false, false},
        {"/settings", true, false, true},
        {"/developer-options", true, false, false},
        {"/call", false, true, false},
    };
    showLayout(QStringLiteral("/chats"));
    DesktopLayout* frame = layout();
    ASSERT_NE(frame, nullptr);
    for (const Case& c : cases) {
        router->go(QString::fromLatin1(c.path));
        settle();
        // The pointer is compared because a frame rebuilt for each page would run its session work
        // again and lose its collapsed state.
        EXPECT_EQ(layout(), frame) << "one frame for every page of the shell";
        EXPECT_EQ(frame->chatsItem()->selected(), c.chats) << c.path;
        EXPECT_EQ(frame->activeCallItem()->selected(), c.call) << c.path;
        EXPECT_EQ(frame->settingsItem()->selected(), c.settings) << c.path;
    }
    // The loop ended on "/call", so both clicks have to change the path to pass.
    frame->avatarButton()->click();
    settle();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/settings"));
    frame->chatsItem()->click();
    settle();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/chats"));
    EXPECT_EQ(router->stack().size(), 1U) << "the items go, they do not push";
}

TEST_F(DesktopLayoutTest, TheCallBarFollowsTheCallStatus) {
    signInAs("Ann");
    showLayout(QStringLiteral("/chats"));
    DesktopLayout* frame = layout();
    EXPECT_FALSE(frame->callBar()->isVisible());
    EXPECT_FALSE(frame->activeCallItem()->isVisible());
    EXPECT_FALSE(frame->callCard()->isVisible());
    struct Case {
        calls::CallStatus status;
        std::optional<std::string> caller;
        std::optional<QRgb> color;
        QString text;
        QString cardName;  // empty: no card (the record is not of a live call)
    };
    using calls::CallStatus;
    // The bar and the card follow different rules. Disconnecting still counts as a live call, so
    // the card stays although the bar is gone; ended, rejected and idle show neither. Without a
    // caller name the bar says "Unknown caller" and the card falls back to "caller".
    const Case cases[] = {
        {CallStatus::ringing, "Bob", 0xFF1976D2, "Incoming call from Bob", "Bob"},
        {CallStatus::ringing, std::nullopt, 0xFF1976D2, "Incoming call from Unknown caller", "caller"},
        {CallStatus::connecting, "Bob", 0xFFF57C00, "Connecting...", "Bob"},
        {CallStatus::connected, "Bob", 0xFF388E3C, "In call with Bob", "Bob"},
        {CallStatus::disconnecting, "Bob", std::nullopt, {}, "Bob"},
        {CallStatus::ended, "Bob", std::nullopt, {}, {}},
        {CallStatus::rejected, "Bob", std::nullopt, {}, {}},
        {CallStatus::idle, "Bob", std::nullopt, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(core::models::toString(c.status));
        setCall(c.status, c.caller);
        // A case without a colour expects no bar, so colour and text are compared only when there
        // is one.
        EXPECT_EQ(frame->callBar()->isVisible(), c.color.has_value());
        if (c.color) {
            EXPECT_EQ(frame->callBar()->color()->rgba(), *c.color);
            EXPECT_EQ(frame->callBar()->text(), c.text);
        }
        // A record kept after its call ended shows no call.
        const bool live = !c.cardName.isEmpty();
        EXPECT_EQ(frame->activeCallItem()->isVisible(), live) << "the item shows while the call is live";
        EXPECT_EQ(frame->callCard()->isVisible(), live);
        if (live) {
            EXPECT_EQ(frame->callCardName()->text(), c.cardName);
        }
    }
    // The last case left the call idle and the bar hidden; ringing brings it back so that it can
    // be clicked.
    setCall(CallStatus::ringing);
    QTest::mouseClick(frame->callBar(), Qt::LeftButton);
    settle();
    EXPECT_EQ(router->currentPath(), QStringLiteral("/call"));
    // Here the record itself is missing, where the cases above kept one with a finished status.
    setCall(std::nullopt);
    EXPECT_FALSE(frame->activeCallItem()->isVisible());
    EXPECT_FALSE(frame->callBar()->isVisible());
}

TEST_F(DesktopLayoutTest, ACollapsedSidebarHidesTheCardAndTellsItsLabelsAsTooltips) {
    signInAs("Ann");
    // The call is set before the frame exists, so the frame has to take up the present call state
    // when it is built and not wait for the next change.
    setCall(calls::CallStatus::connected);
    showLayout(QStringLiteral("/chats"));
    DesktopLayout* frame = layout();
    EXPECT_EQ(frame->sidebar()->width(), kSidebarExpandedWidth);
    EXPECT_TRUE(frame->chatsItem()->toolTip().isEmpty());
    EXPECT_EQ(frame->toggleButton()->toolTip(), QStringLiteral("Collapse sidebar"));
    frame->toggleButton()->click();
    // The width is animated over kSidebarAnimation, so the final 64 is reached some time after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return frame->sidebar()->width() == kSidebarCollapsedWidth; }));
    EXPECT_TRUE(frame->sidebarCollapsed());
    EXPECT_FALSE(frame->callCard()->isVisible());
    EXPECT_EQ(frame->chatsItem()->toolTip(), QStringLiteral("Chats"));
    EXPECT_EQ(frame->settingsItem()->toolTip(), QStringLiteral("Settings"));
    EXPECT_EQ(frame->activeCallItem()->toolTip(), QStringLiteral("Active call"));
    EXPECT_EQ(frame->toggleButton()->toolTip(), QStringLiteral("Expand sidebar"));
    // The bar stands above the page and not in the sidebar, so collapsing leaves it in view.
    EXPECT_TRUE(frame->callBar()->isVisible());
    saveScreenshot(root.get(), QStringLiteral("desktop_layout_collapsed_connected_light"));
    frame->toggleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return frame->sidebar()->width() == kSidebarExpandedWidth; }));
    EXPECT_TRUE(frame->callCard()->isVisible());
}

TEST_F(DesktopLayoutTest, TheHeaderShowsTheClientAndTheUnreadCountOnlyWhenThereIsOne) {
    // An empty name leaves nothing to take initials from, which is what makes the avatar show "?".
    signInAs(std::string());
    showLayout(QStringLiteral("/chats"));
    DesktopLayout* frame = layout();
    EXPECT_TRUE(frame->avatarButton()->isVisible());
    EXPECT_TRUE(frame->settingsButton()->isVisible());
    EXPECT_EQ(frame->avatar()->fallbackText(), QStringLiteral("?"));
    EXPECT_EQ(frame->avatarButton()->toolTip(), QStringLiteral("Settings"));
    EXPECT_FALSE(frame->unreadIndicator()->isVisible());
    EXPECT_TRUE(frame->chatsItem()->badgeText().isEmpty());

    // Three unread messages arrive with the conversations of the session's bootstrap.
    const int conversation = server.store().addConversation(QStringLiteral("Support"), {accountId}, {});
    // Unread counts are kept for each account, so the entry has to be under the signed-in one.
    server.store().conversation(conversation)->unreadBy[accountId] = 3;
    // The bootstrap fetches conversations once per frame. The first frame has been shown already,
    // so a second one is made to fetch the changed count.
    root.reset();
    routerObject.reset();
    showLayout(QStringLiteral("/chats"));
    frame = layout();
    ASSERT_TRUE(waitUntil([&] { return frame->unreadIndicator()->isVisible(); }));
    EXPECT_EQ(frame->unreadCount()->text(), QStringLiteral("3"));
    EXPECT_EQ(frame->chatsItem()->badgeText(), QStringLiteral("3"));
    setCall(calls::CallStatus::ringing);
    saveScreenshot(root.get(), QStringLiteral("desktop_layout_expanded_ringing_light"));

    Scene dark;
    dark.dark = true;
    root.reset();
    routerObject.reset();
    showLayout(QStringLiteral("/chats"), dark);
    ASSERT_TRUE(waitUntil([this] { return layout()->unreadIndicator()->isVisible(); }));
    saveScreenshot(root.get(), QStringLiteral("desktop_layout_expanded_ringing_dark"));

    // Signs out under the frame that is on screen, so the header has to react to the change of
    // session by itself.
    run(cubit->logout(false));
    settle();
    EXPECT_FALSE(layout()->avatarButton()->isVisible()) << "signed out: no settings and no avatar";
    EXPECT_FALSE(layout()->settingsButton()->isVisible());
}

// A count of four digits used to be cut to its first two ("1202" read as "20").
TEST_F(DesktopLayoutTest, TheHeaderUnreadBadgeShowsItsWholeText) {
    struct Case {
        int unread;
        const char* shown;
    };
    // 999 is the largest of these shown in full and 1202 is capped to "999+", the widest text; 7
    // covers the narrow end.
    const Case cases[] = {{7, "7"}, {999, "999"}, {1202, "999+"}};
    signInAs("Ann");
    const int conversation = server.store().addConversation(QStringLiteral("Support"), {accountId}, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unread);
        server.store().conversation(conversation)->unreadBy[accountId] = c.unread;
        root.reset();
        routerObject.reset();
        showLayout(QStringLiteral("/chats"));
        DesktopLayout* frame = layout();
        // The chat holder outlives the frame, so the count of the case before may still be showing
        // at first. Waiting for the exact text, and not just for a visible badge, avoids measuring
        // the old one.
        ASSERT_TRUE(waitUntil([&] { return frame->unreadCount()->text() == QLatin1String(c.shown); }));
        QLabel* badge = frame->unreadCount();
        // Two ways to lose digits are covered: a label narrower than its text, and a label
        // reaching outside the indicator that holds it.
        EXPECT_GE(badge->width(), badge->fontMetrics().horizontalAdvance(badge->text()));
        EXPECT_TRUE(frame->unreadIndicator()->rect().contains(badge->geometry()));
    }
}

// The sidebar's Chats badge caps as the header does, and stands clear of its label in both directions.
TEST_F(DesktopLayoutTest, TheChatsBadgeCapsAsTheHeaderAndLeavesTheLabelClear) {
    signInAs("Ann");
    const int conversation = server.store().addConversation(QStringLiteral("Support"), {accountId}, {});
    server.store().conversation(conversation)->unreadBy[accountId] = 1202;
    // Mirroring moves the icon to the right edge and the badge to its left corner, which is a
    // separate branch of SidebarItem::geometry.
    for (const Scene scene : {Scene{}, Scene{.rightToLeft = true}}) {
        SCOPED_TRACE(scene.suffix().toStdString());
        root.reset();
        routerObject.reset();
        showLayout(QStringLiteral("/chats"), scene);
        DesktopLayout* frame = layout();
        SidebarItem* chats = frame->chatsItem();
        ASSERT_TRUE(waitUntil([&] { return !chats->badgeText().isEmpty(); }));
        EXPECT_EQ(chats->badgeText(), QStringLiteral("999+"));
        EXPECT_EQ(frame->unreadCount()->text(), QStringLiteral("999+"));
        // Lets the layout finish after the badge has arrived, so that the rectangles and the
        // picture below describe the same state.
        settle();

        const QRectF badge = chats->badgeRect();
        const QRectF label = chats->labelRect();
        EXPECT_FALSE(badge.intersects(label));
        EXPECT_GE(label.width(), chats->fontMetrics().horizontalAdvance(chats->label())) << "not cut short";
        // The picture: the badge's red is at the icon's corner on the label's side, and nowhere on the label.
        const QImage picture = chats->grab().toImage();
        // The badge is filled with red 229, green 57 and blue 53, which passes all three limits.
        // The limits leave room for blending at the edges.
        const auto red = [&](QPoint p) {
            const QColor c = picture.pixelColor(p);
            return c.red() > 200 && c.green() < 90 && c.blue() < 90;
        };
        // Two pixels in from the left at mid-height lies inside the rounded shape and clear of the
        // centred text, which has about 4 pixels of room on each side.
        EXPECT_TRUE(red(QPointF(badge.left() + 2, badge.center().y()).toPoint()))
            << "painted where it is said";
        int redOnLabel = 0;
        // Each pixel of the label is looked at, so even a slight overlap of the badge counts.
        for (int y = int(label.top()); y < int(label.bottom()); ++y)
            for (int x = int(label.left()); x < int(label.right()); ++x) redOnLabel += red({x, y}) ? 1 : 0;
        EXPECT_EQ(redOnLabel, 0);
        // Left to right, the badge is left of the label's middle, so the comparison is false, as
        // rightToLeft is; mirrored, both are true.
        EXPECT_EQ(badge.center().x() > label.center().x(), scene.rightToLeft) << "beside the label's start";
        saveScreenshot(root.get(), QStringLiteral("desktop_layout_chats_badge_") + scene.suffix());
    }
}

// The frames of a change of theme as the root plays them: the blend of both palettes, the other theme's
// settings from half-way on.
constexpr int kThemeBlendFrames = 6;
// With 6 frames t runs 1/6, 2/6 and so on up to exactly 1, so the last frame installs an unmixed
// palette. Going dark, the dark theme's settings come in at frame 3, where progress is 0.5; going
// light, frame 3 is also at 0.5 and still dark, and the light settings start at frame 4.
void blendTheme(QWidget* root, bool toDark) {
    for (int frame = 1; frame <= kThemeBlendFrames; ++frame) {
        const double t = double(frame) / kThemeBlendFrames;
        const double progress = toDark ? t : 1.0 - t;
        AppColorsContext::install(root, progress >= 0.5 ? darkTheme() : lightTheme(),
                                  lightTheme().colors.lerp(&darkTheme().colors, progress));
        // Events are handled between the blends, so widgets meet the mixed palettes one after
        // another and not just the final one.
        settle(0);
    }
    settle();
}

// The light and the dark side of a pixel, and how far the conversation's title stands out of its header.
constexpr double kDarkSurface = 0.3;
// Lightness runs from 0 to 1. The gap between 0.3 and 0.7 means a surface left half-way between
// the themes fails on both sides.
constexpr double kLightSurface = 0.7;
// A difference in lightness, not a ratio: text at 0.1 on a ground of 0.95 gives 0.85 and passes.
constexpr double kReadableContrast = 0.4;

TEST_F(DesktopLayoutTest, EverySurfaceOfTheOpenConversationFollowsALiveChangeOfTheme) {
    signInAs("Ann");
    // The content has to be on the server before the frame is shown, because the conversations are
    // fetched by the frame's bootstrap.
    tandrell::testkit::seedDemoContent(server, accountId);
    const auto chatsPage = [this] {
        std::vector<platform::ui::RouteDefinition> pages;
        pages.push_back({QStringLiteral("/chats"), QString(), QStringLiteral("signedIn"), Transition::none,
                         [this](const RouteContext&) -> QWidget* {
                             chat::screens::ChatsPageServices page;
                             page.chat = chat.get();
                             page.auth = cubit.get();
                             // The id is not needed: the screen is given the chat holder, and the
                             // test chooses the conversation through selectConversation.
                             page.conversationView = [this](std::int64_t) -> QWidget* {
                                 return new chat::screens::ConversationScreen(*chat, *cubit, router);
                             };
                             return new chat::screens::ChatsDesktopPane(page);
                         }});
        return pages;
    };
    struct Surface {
        const char* name;
        // A plain function pointer, so the lambdas assigned to it must capture nothing.
        QPoint (*at)(const QWidget*);
        bool panel;  // the header and the sidebar are the theme's panel colour
    };
    // Spots clear of texts and icons, read where the widgets stand at the time: the header's middle, the
    // sidebar between its items and its divider, the list below its rows, the thread's leading edge, the
    // last bubble's leading padding and the composer's edge beside its buttons.
    const auto middle = [](const QWidget* w) {
        return QPoint(w->width() / 2, w->height() / 2);
    };
    const auto bottom = [](const QWidget* w) {
        return QPoint(w->width() / 2, w->height() - 8);
    };
    const auto leadingEdge = [](const QWidget* w) {
        return QPoint(2, w->height() / 2);
    };
    const auto lastBubble = [](const QWidget* w) {
        // The widget passed in must be a list view's viewport, since its parent is cast to
        // QListView without a check at run time. visualRect answers in viewport coordinates, the
        // same ones the caller maps from. The model needs at least one row.
        const auto* list = static_cast<const QListView*>(w->parentWidget());
        const QRect row = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        return QPoint(row.left() + 18, row.center().y());
    };
    // Paired by index with the widgets array in check: an entry added, removed or moved here needs
    // the same change there.
    const Surface surfaces[] = {
        {"header", middle, true},       {"sidebar", middle, true},     {"chats pane", bottom, false},
        {"thread", leadingEdge, false}, {"bubble", lastBubble, false}, {"composer", leadingEdge, false},
    };
    const auto check = [&](const AppTheme& theme, const QString& shot) {
        SCOPED_TRACE(shot.toStdString());
        DesktopLayout* frame = layout();
        auto* pane = root->findChild<chat::screens::ChatsDesktopPane*>();
        auto* view = root->findChild<chat::screens::ConversationView*>();
        // A failed ASSERT leaves only this lambda, so the test goes on to the next theme and can
        // report failures there too.
        ASSERT_TRUE(pane != nullptr && view != nullptr && view->composer() != nullptr);
        // The thread's viewport stands here twice, once for the empty edge beside the messages and
        // once for the last bubble.
        QWidget* const widgets[] = {frame->header(),
                                    frame->sidebar(),
                                    pane->listPane()->list()->viewport(),
                                    view->thread()->viewport(),
                                    view->thread()->viewport(),
                                    view->composer()};
        const QImage picture(saveScreenshot(root.get(), shot));
        // Themes are told apart by address, so the caller has to pass the object darkTheme()
        // refers to; a copy of it would be judged as light.
        const bool dark = &theme == &darkTheme();
        for (std::size_t at = 0; at < std::size(surfaces); ++at) {
            const Surface& surface = surfaces[at];
            QWidget* widget = widgets[at];
            // The spot is mapped into the root because the picture is of the whole root, not of
            // the single widget.
            const QColor seen = picture.pixelColor(widget->mapTo(root.get(), surface.at(widget)));
            // Panels must match the palette's colour exactly, which also catches a colour left
            // over from the last blend. The other surfaces are held only to the right side of the
            // lightness scale.
            if (surface.panel) {
                EXPECT_EQ(seen.name().toStdString(), theme.colors.panel.name().toStdString()) << surface.name;
            } else if (dark) {
                EXPECT_LT(seen.lightnessF(), kDarkSurface)
                    << surface.name << " " << seen.name().toStdString();
            } else {
                EXPECT_GT(seen.lightnessF(), kLightSurface)
                    << surface.name << " " << seen.name().toStdString();
            }
        }
        // The conversation's title is readable on its header: some of its pixels stand out.
        auto* bar = root->findChild<chat::screens::ConversationAppBar*>();
        ASSERT_NE(bar, nullptr);
        auto* title = bar->findChild<QLabel*>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        const QRect area(title->mapTo(root.get(), QPoint(0, 0)), title->size());
        // The corner pixel of the title stands for its background. The loop keeps the largest
        // difference from it, so a few strokes of text are enough, while a title in its ground's
        // own shade stays near 0.
        const double ground = picture.pixelColor(area.topLeft()).lightnessF();
        double contrast = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                contrast = std::max(contrast, std::abs(picture.pixelColor(x, y).lightnessF() - ground));
        }
        EXPECT_GT(contrast, kReadableContrast) << "the title on its header";
    };
    struct Start {
        bool dark;
        const char* name;
    };
    // Both starting themes are tried, because a widget that reads its colours once when built
    // would look right in the theme it started with and fail only after the switch.
    for (const Start start : {Start{false, "light"}, Start{true, "dark"}}) {
        SCOPED_TRACE(start.name);
        Scene scene;
        scene.dark = start.dark;
        shellServices = services();
        show(QStringLiteral("/chats"), chatsPage(), scene, {1100, 700});
        ASSERT_TRUE(waitUntil([this] { return !chat->state().conversations.empty(); }));
        // Which conversation is opened does not matter to the checks, so the first in the map will
        // do.
        chat->selectConversation(chat->state().conversations.begin()->second);
        // A visible view is not enough: the bubble is found through the last row, so the messages
        // must have loaded and the model must hold at least one.
        ASSERT_TRUE(waitUntil([&] {
            auto* view = root->findChild<chat::screens::ConversationView*>();
            return view != nullptr && view->isVisible() && !chat->state().loadingMessages &&
                   view->thread()->model()->rowCount() > 0;
        }));
        const QString prefix = QStringLiteral("desktop_layout_theme_from_%1_").arg(QLatin1String(start.name));
        check(scene.theme(), prefix + QStringLiteral("start"));
        // Starting light, this goes to dark and the second blend returns to light; starting dark,
        // the other way round. The way back shows that following a change works more than once.
        blendTheme(root.get(), !start.dark);
        check(start.dark ? lightTheme() : darkTheme(), prefix + QStringLiteral("switched"));
        blendTheme(root.get(), start.dark);
        check(scene.theme(), prefix + QStringLiteral("back"));
    }
}

TEST_F(DesktopLayoutTest, TheSessionWorkRunsOncePerFrameThenTheResync) {
    signInAs("Ann");
    showLayout(QStringLiteral("/chats"));
    // The resync is the last step of the bootstrap, so once it is counted the three requests have
    // been made and can be checked without further waiting.
    ASSERT_TRUE(waitUntil([this] { return resyncs == 1; }));
    EXPECT_EQ(requestsTo("/getChats"), 1U);
    EXPECT_EQ(requestsTo("/updateDevice"), 1U);
    EXPECT_EQ(requestsTo("/updateClientLanguageCountry"), 1U);
    const auto device = server.requestsTo(QStringLiteral("/updateDevice")).front();
    ASSERT_TRUE(device.json);
    EXPECT_TRUE(device.json->contains("deviceId"));
    EXPECT_TRUE(device.json->contains("info"));

    for (const char* path : {"/settings", "/call", "/developer-options", "/chats"}) {
        router->go(QString::fromLatin1(path));
        settle();
    }
    // Gives an unwanted second run time to show itself before its absence is checked.
    settle(200);
    EXPECT_EQ(resyncs, 1) << "going between pages runs nothing again";
    EXPECT_EQ(requestsTo("/updateDevice"), 1U);

    // Leaving the frame and entering again is a new frame.
    router->go(QStringLiteral("/login"));
    // Lets the frame close before the next navigation, so that "/chats" has to build another one.
    settle();
    router->go(QStringLiteral("/chats"));
    ASSERT_TRUE(waitUntil([this] { return resyncs == 2; }));
    EXPECT_EQ(requestsTo("/updateDevice"), 2U);
}

TEST_F(DesktopLayoutTest, AFrameClosedWhileItsWorkRunsAsksForNoResync) {
    signInAs("Ann");
    tandrell::testkit::ScriptedFailure held;
    // The server keeps the reply back until releaseHeld, which stops the bootstrap in the middle
    // of its wait.
    held.hold = true;
    server.script(QStringLiteral("/getChats"), held);
    showLayout(QStringLiteral("/chats"));
    // Leaving before the request has arrived would test a frame whose work had perhaps not begun.
    ASSERT_TRUE(waitUntil([this] { return server.heldCount(QStringLiteral("/getChats")) == 1; }));
    router->go(QStringLiteral("/login"));
    settle();
    ASSERT_EQ(layout(), nullptr);

    std::vector<std::string> dropped;
    // Installed before the release, because the line is written as soon as the bootstrap resumes
    // and finds its owner gone.
    auto previous = platform::async::setDebugSink([&](std::string_view line) { dropped.emplace_back(line); });
    server.releaseHeld(QStringLiteral("/getChats"));
    // The outcome is stored and asserted later: the sink refers to the local dropped, so it has to
    // be replaced before an ASSERT can return from the test.
    const bool ended = waitUntil([&] {
        return std::find(dropped.begin(), dropped.end(),
                         "result of session bootstrap dropped: its owner is gone") != dropped.end();
    });
    platform::async::setDebugSink(std::move(previous));
    ASSERT_TRUE(ended);
    // The dropped line shows that the bootstrap got as far as its token check, so 0 means it
    // stopped there and not that it is still running.
    EXPECT_EQ(resyncs, 0);
}

TEST_F(DesktopLayoutTest, AFailedConversationLoadIsPrintedAndSkipsTheResync) {
    signInAs("Ann");
    tandrell::testkit::ScriptedFailure failure;
    // A failing conversation load reaches runSessionBootstrap as an exception, unlike a failing
    // device report, which is logged on the way.
    failure.reply = tandrell::testkit::ApiReply::message(500, QStringLiteral("conversations are down"));
    server.script(QStringLiteral("/getChats"), failure);
    showLayout(QStringLiteral("/chats"));
    ASSERT_TRUE(waitUntil([this] { return printedLine("DesktopLayout: bootstrap failed: "); }));
    EXPECT_EQ(requestsTo("/updateDevice"), 1U) << "the three start together";
    // The failure line has been printed by now; the extra time is for a resync that should not
    // come.
    settle(200);
    EXPECT_EQ(resyncs, 0);
}

TEST_F(DesktopLayoutTest, SignedOutTheFrameSendsNothing) {
    // No sign-in precedes this, and "/developer-options" is a path where the frame is shown
    // without a session.
    showLayout(QStringLiteral("/developer-options"));
    ASSERT_NE(layout(), nullptr);
    // An empty request list proves something only after the frame has painted and its bootstrap
    // has had time to run.
    settle(300);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(resyncs, 0);
    EXPECT_FALSE(layout()->avatarButton()->isVisible());
}

}  // namespace
}  // namespace tandrell::shell::testkit
