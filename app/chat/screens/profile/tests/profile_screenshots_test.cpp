// The profile card of a group and of a direct chat as dialogs, in the light, dark and right-to-left forms.
#include "app/shell/widgets/tests/screenshot_support.h"
#include "chat/screens/profile/chat_profile_preview.h"
#include "platform/async/spawn.h"
#include "platform/ui/navigator_key.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

core::models::GetChatParticipantInfo person(std::string name) {
    core::models::GetChatParticipantInfo info;
    info.name = std::move(name);
    return info;
}

core::models::GetChatItem card(bool group) {
    core::models::GetChatItem chat;
    chat.id = 12;
    chat.isGroup = group;
    chat.isMuted = group;
    chat.isPinned = true;
    chat.createdAt = *core::DateTime::parseIso8601("2024-03-01T09:30:00Z");
    chat.userParticipantsInfo = {person("Dana Agent"), person("\xF0\x9F\x98\x80 Robin")};
    chat.clientParticipantsInfo = {person("Sam Client"), person("")};
    return chat;
}

TEST(ProfileScreenshots, GroupAndDirectCards) {
    shell::FallbackTranslations::preload();
    const shell::testkit::Scene scenes[] = {{false, false}, {true, false}, {false, true}};
    for (const shell::testkit::Scene& scene : scenes) {
        for (const bool group : {true, false}) {
            platform::ui::RouteTable table;
            table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                            [](const platform::ui::RouteContext&) -> QWidget* {
                                return new QWidget;
                            }});
            platform::ui::Router router(std::move(table), std::make_shared<platform::ui::NavigatorKey>());
            std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(
                scene,
                [&](QWidget*) {
                    return new platform::ui::RouterView(
                        &router, nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
                },
                {720, 820}));
            root->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
            shell::testkit::settle();
            auto* page = root->findChild<platform::ui::RouterView*>();
            platform::async::spawn(
                showChatProfilePreview(page, card(group),
                                       group ? QStringLiteral("Support team") : QStringLiteral("Dana Agent")),
                "profile");
            shell::testkit::settle(100);
            ASSERT_EQ(router.stack().size(), 2u);
            const QString path = shell::testkit::saveScreenshot(
                root.get(),
                QStringLiteral("chat_profile_%1_%2").arg(group ? "group" : "direct", scene.suffix()));
            EXPECT_FALSE(QImage(path).isNull());
            router.pop();
            shell::testkit::settle();
        }
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
