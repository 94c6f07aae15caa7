/*
 * Puts the conversation view inside a router, so that dialogs opened from the composer land on a
 * route stack the tests can inspect. A test opens a conversation through the base fixture, then
 * calls `showPage`, and only then uses `composer()` or `field()`, which go through `page`. The
 * other helpers write files for the picker and for drops, or read back the requests the API double
 * recorded.
 */
#pragma once

#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/message_input_bar.h"
#include "chat/screens/composer/tests/composer_host.h"
#include "chat/screens/conversation/tests/conversation_fixture.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace tandrell::chat::screens::testkit {

// The conversation view as the root page of a router (the caption screen is one of its dialogs), over the
// real chat engine and the doubles, with a scripted picker and a folder of files.
class ConversationComposerFixture : public ConversationFixture {
protected:
    void SetUp() override {
        shell::FallbackTranslations::preload();
        ConversationFixture::SetUp();
    }
    // The router view goes first and takes the page with it, then the router it shows, and last
    // the base with the chat engine the page refers to.
    void TearDown() override {
        routerView.reset();
        routes.reset();
        page = nullptr;
        ConversationFixture::TearDown();
    }

    // Asked while the route builds the page, so an override takes effect with `showPage`.
    virtual ConversationViewOptions options() {
        ConversationViewOptions chosen = fast();
        chosen.picker = picker;
        return chosen;
    }

    // Shows the open conversation's view and waits for its first page of `expected` rows.
    ConversationView& showPage(std::size_t expected) {
        platform::ui::RouteTable table;
        table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                        [this](const platform::ui::RouteContext&) {
                            // The builder leaves the page in the member, which is how `showPage`
                            // reaches it once the router view has been shown.
                            page = new ConversationView(*chat, *cubit, options());
                            return page;
                        }});
        routes = std::make_unique<platform::ui::Router>(std::move(table),
                                                        std::make_shared<platform::ui::NavigatorKey>());
        routerView = std::make_unique<platform::ui::RouterView>(
            routes.get(), nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        routerView->resize(620, 560);
        routerView->show();
        // `EXPECT` and not `ASSERT`: a fatal assertion cannot be used in a function that returns a
        // value.
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(waitUntil([&] {
            return page->thread()->threadModel().rowCount() >= int(expected) &&
                   !chat->state().loadingMessages;
        }));
        return *page;
    }

    MessageInputBar& composer() { return *page->composer(); }
    ComposerField& field() { return *composer().field(); }

    // The caption screen on top, once it is there.
    MediaCaptionScreen* captionScreen() {
        MediaCaptionScreen* found = nullptr;
        // Every poll reads the stack afresh. Another dialog on top, or one whose content is no
        // caption screen yet, only means waiting on.
        waitUntil([&] {
            const auto& stack = routes->stack();
            if (stack.empty() || stack.back().kind != platform::ui::EntryKind::dialog)
                return false;
            platform::ui::DialogOverlay* overlay = routerView->dialog(stack.back().key);
            found = overlay != nullptr ? qobject_cast<MediaCaptionScreen*>(overlay->content()) : nullptr;
            return found != nullptr && found->isVisible();
        });
        return found;
    }

    // The size comes from the bytes, as the file is closed only on return: "%PDF-1.4 invoice"
    // gives 16. The same name again overwrites the earlier file.
    PickedFile picked(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return PickedFile{path, name, bytes.size(), std::nullopt};
    }

    // A part with a file name is an upload and is passed over. An absent field gives `nullopt`,
    // which tells it from an empty one.
    static std::optional<QString> fieldOf(const RecordedRequest& request, const QString& name) {
        for (const auto& part : request.parts) {
            if (part.name == name && !part.fileName)
                return QString::fromUtf8(part.bytes);
        }
        return std::nullopt;
    }
    // Names keep the order of the parts, so comparing the list checks the order of the files too.
    static std::vector<QString> uploadedNames(const RecordedRequest& request) {
        std::vector<QString> names;
        for (const auto& part : request.parts) {
            if (part.fileName)
                names.push_back(*part.fileName);
        }
        return names;
    }
    // The last message request, once there are more than `before`.
    RecordedRequest sendAfter(std::size_t before) {
        // `before` must be counted ahead of the action, or an earlier request could pass for the
        // new one. After a timeout an empty request lets the test fail on its own checks.
        EXPECT_TRUE(waitUntil([&] { return count("/sendChatMessage") > before; }));
        const auto requests = sent("/sendChatMessage");
        return requests.empty() ? RecordedRequest{} : requests.back();
    }

    QTemporaryDir folder;
    // Shared with the view's options, so a test can set the answer after the page is built.
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<platform::ui::Router> routes;
    std::unique_ptr<platform::ui::RouterView> routerView;
    ConversationView* page = nullptr;  // owned by the router view
};

}  // namespace tandrell::chat::screens::testkit
