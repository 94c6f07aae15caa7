// The settings' profile photo against the API double: a picture address the server no longer serves (an
// expired one) makes the screen read the profile again, in the page form and in the compact form.
#include "settings_fixture.h"

#include "accounts/profile_photo_circle.h"
#include "core/models/profile_picture_payload.h"
#include "root/settings/settings_screen.h"
#include "shell/widgets/avatar_circle.h"

namespace tandrell::shell::testkit {
namespace {

using platform::ui::RouteContext;
using platform::ui::Transition;

class SettingsPhotoTest : public SettingsFixture {
protected:
    // "/settings" holds the page form, "/chats" the compact form.
    void showForms() {
        show(QStringLiteral("/settings"),
             {{QStringLiteral("/settings"), QString(), QString(), Transition::none,
               [this](const RouteContext&) -> QWidget* {
                   return new SettingsScreen(settingsServices(), true);
               }},
              {QStringLiteral("/chats"), QString(), QString(), Transition::none,
               [this](const RouteContext&) -> QWidget* {
                   return new SettingsScreen(settingsServices(), false);
               }}});
    }
};

TEST_F(SettingsPhotoTest, AnExpiredPictureAddressReadsTheProfileAgain) {
    signInAs("Ann");
    core::models::ProfilePicturePayload picture;
    picture.uploadedFileName = "ann.jpg";
    picture.originalFileName = "ann.jpg";
    picture.fileUrl = (server.baseUrl() + QStringLiteral("/files/expired-ann.jpg")).toStdString();
    showForms();
    for (const char* form : {"/settings", "/chats"}) {
        SCOPED_TRACE(form);
        router->go(QString::fromLatin1(form));
        settle();
        server.clearRequests();
        accounts::AuthState next = cubit->state();
        next.profilePicture = picture;
        cubit->publish(std::move(next));
        // The server no longer serves the address; the profile read again names no picture, and the screen
        // shows the initial.
        ASSERT_TRUE(waitUntil([&] { return server.requestsTo(QStringLiteral("/getClient")).size() == 1; }));
        ASSERT_TRUE(waitUntil([&] {
            auto* circle =
                root->findChild<accounts::ProfilePhotoCircle*>(QStringLiteral("SettingsPhotoCircle"));
            return circle != nullptr && circle->isVisible() && !circle->imageUrl() && circle->showsFallback();
        }));
        auto* fallback = root->findChild<AvatarCircle*>(QStringLiteral("SettingsPhotoFallback"));
        ASSERT_NE(fallback, nullptr);
        EXPECT_TRUE(fallback->isVisible());
        EXPECT_EQ(fallback->fallbackText(), QStringLiteral("A"));
    }
}

}  // namespace
}  // namespace tandrell::shell::testkit
