#pragma once

#include "chat/engine/tests/chat_fixture.h"
#include "chat/screens/composer/conversation_attachments.h"
#include "chat/screens/composer/file_drop_region.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/message_input_bar.h"
#include "platform/async/lifetime.h"
#include "platform/async/spawn.h"
#include "platform/ui/dialog_overlay.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace tandrell::chat::screens::testkit {

using chat::testkit::ChatFixture;
using chat::testkit::RecordedRequest;

// A picker that answers with what the test set and remembers what it was asked.
class ScriptedPicker : public FilePicker {
public:
    QCoro::Task<std::vector<PickedFile>> pickFiles(QWidget*, FilePickerRequest request) override {
        requests.push_back(request);
        const std::vector<PickedFile>& chosen = answer;  // co_return would move from the member
        co_return chosen;
    }
    std::vector<PickedFile> answer;
    std::vector<FilePickerRequest> requests;
};

// What the conversation view does around the composer, reduced to the parts these screens meet: a body
// that is the drop region, the composer with its actions, and the attachment flows; the reply target is a
// server id or none.
class ConversationHost : public QWidget {
public:
    // `engine` lives while the chat engine does.
    ConversationHost(ChatCubit& chat, std::shared_ptr<FilePicker> picker,
                     platform::async::LifetimeToken engine)
        : chat_(chat) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        body = new QWidget(this);
        body->setMinimumHeight(200);
        column->addWidget(body, 1);
        ConversationAttachmentHooks hooks;
        hooks.replyId = [this] {
            return replyTo;
        };
        hooks.clearReplyingTo = [this] {
            replyTo.reset();
            ++replyClears;
        };
        hooks.scrollToBottom = [this] {
            ++scrolls;
        };
        attachments = new ConversationAttachments(chat, this, hooks, std::move(picker));
        drop = new FileDropRegion(body, [this](std::vector<PickedFile> files) {
            return attachments->handlePastedFiles(std::move(files));
        });
        MessageInputBarActions actions;
        actions.onSend = [this](QString text) -> QCoro::Task<void> {
            sent.push_back(text);
            co_return;
        };
        // A send may come after the composer and this host went (the false after a true that was still on its
        // way): it goes to the engine while that lives, never through the host.
        actions.onTypingChanged = [&chat, engine](bool typing) {
            return reportTyping(chat, engine, typing);
        };
        actions.onAttach = [this] {
            attachments->toggleAttachmentModal();
        };
        actions.onCancelReply = [this] {
            replyTo.reset();
        };
        actions.onPasteFiles = [this](std::vector<PickedFile> files) {
            return attachments->handlePastedFiles(std::move(files));
        };
        actions.onRecord = [this] {
            ++recordPresses;
        };
        composer = new MessageInputBar(actions, this);
        column->addWidget(composer);
    }
    // The composer reports "stopped typing" as it goes, through this host: it must go while the host is
    // whole.
    ~ConversationHost() override { delete composer; }

    static QCoro::Task<void> reportTyping(ChatCubit& chat, platform::async::LifetimeToken engine,
                                          bool typing) {
        if (!engine) {
            co_return;
        }
        const std::int64_t id = chat.state().selectedConversation ? chat.state().selectedConversation->id : 0;
        QCoro::Task<void> sending = chat.notifyTyping(id, typing);
        co_await sending;
    }

    ChatCubit& chat_;
    QWidget* body = nullptr;
    MessageInputBar* composer = nullptr;
    ConversationAttachments* attachments = nullptr;
    FileDropRegion* drop = nullptr;
    std::optional<std::int64_t> replyTo;
    std::vector<QString> sent;
    int replyClears = 0;
    int scrolls = 0;
    int recordPresses = 0;
};

// The chat engine against the API double with one open conversation, the host as the root page of a
// router view, and a folder of files.
class ComposerFixture : public ChatFixture {
protected:
    void SetUp() override {
        shell::FallbackTranslations::preload();
        ChatFixture::SetUp();
        conversationId = conversation(QStringLiteral("support"));
        signIn();
        run(chat->activateConversations(true));
        ASSERT_TRUE(waitUntil([&] { return subscribed(conversationId); }));
        open(conversationId);
        run(chat->loadMessages());
        platform::ui::RouteTable table;
        table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                        [this](const platform::ui::RouteContext&) {
                            host = new ConversationHost(*chat, picker, engine.token());
                            return host;
                        }});
        routes = std::make_unique<platform::ui::Router>(std::move(table),
                                                        std::make_shared<platform::ui::NavigatorKey>());
        view = std::make_unique<platform::ui::RouterView>(
            routes.get(), nullptr, platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
        view->resize(720, 560);
        view->show();
        ASSERT_NE(host, nullptr);
    }
    void TearDown() override {
        view.reset();
        routes.reset();
        ChatFixture::TearDown();
    }

    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    PickedFile picked(const QString& name, const QByteArray& bytes) {
        const QString path = file(name, bytes);
        return PickedFile{path, name, bytes.size(), std::nullopt};
    }

    // The caption screen on top, once it is there.
    MediaCaptionScreen* captionScreen() {
        MediaCaptionScreen* found = nullptr;
        waitUntil([&] {
            const auto& stack = routes->stack();
            if (stack.empty() || stack.back().kind != platform::ui::EntryKind::dialog) {
                return false;
            }
            platform::ui::DialogOverlay* overlay = view->dialog(stack.back().key);
            found = overlay != nullptr ? qobject_cast<MediaCaptionScreen*>(overlay->content()) : nullptr;
            return found != nullptr && found->isVisible();
        });
        return found;
    }
    std::size_t captionScreensOpened() const {
        std::size_t count = 0;
        for (const auto& entry : routes->stack()) {
            count += entry.kind == platform::ui::EntryKind::dialog ? 1 : 0;
        }
        return count;
    }
    static std::optional<QString> fieldOf(const RecordedRequest& request, const QString& name) {
        for (const auto& part : request.parts) {
            if (part.name == name && !part.fileName) {
                return QString::fromUtf8(part.bytes);
            }
        }
        return std::nullopt;
    }
    std::vector<QString> uploadedNames(const RecordedRequest& request) const {
        std::vector<QString> names;
        for (const auto& part : request.parts) {
            if (part.fileName) {
                names.push_back(*part.fileName);
            }
        }
        return names;
    }

    QTemporaryDir folder;
    int conversationId = 0;
    std::shared_ptr<ScriptedPicker> picker = std::make_shared<ScriptedPicker>();
    std::unique_ptr<platform::ui::Router> routes;
    std::unique_ptr<platform::ui::RouterView> view;
    ConversationHost* host = nullptr;
    // Ends before the chat engine, a member of the base, is destroyed.
    platform::async::Lifetime engine;
};

}  // namespace tandrell::chat::screens::testkit
