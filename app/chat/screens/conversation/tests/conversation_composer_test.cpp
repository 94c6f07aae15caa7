// The composer in the conversation view, against the real chat engine and the doubles: what is typed,
// replied, edited and dropped reaches the API double as the user meant it.
#include "chat/screens/composer/attachment_picker_content.h"
#include "chat/screens/composer/file_drop_region.h"
#include "chat/screens/composer/reply_strip.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/conversation/tests/conversation_composer_fixture.h"
#include "chat/screens/voice/recording_strip.h"
#include "shell/widgets/tests/screenshot_support.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens::testkit {
namespace {

// Works the composer with key, mouse and drop events and judges the result by the recorded
// requests as well as by the widgets.
class ConversationComposerTest : public ConversationComposerFixture {
protected:
    // A field of a message request, whether it came as JSON or as a form.
    static std::optional<QString> textOf(const RecordedRequest& request, const char* name) {
        // A value that is no string is written out as JSON, so the number 42 reads as "42" and ids
        // compare with `QString::number`. A name missing from the JSON is looked for among the
        // form's parts.
        if (request.json && request.json->contains(name)) {
            const auto& value = request.json->at(name);
            return value.is_string() ? QString::fromStdString(value.get<std::string>())
                                     : QString::fromStdString(value.dump());
        }
        return fieldOf(request, QString::fromLatin1(name));
    }
    // Types at the cursor and presses Return, so while a message is edited the text is added to
    // what the field already holds.
    void type(const QString& text) {
        QTest::keyClicks(&field(), text);
        QTest::keyClick(&field(), Qt::Key_Return);
    }
    // A drop of local files onto the view's body, as the window system delivers it.
    void dropFiles(const std::vector<PickedFile>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const PickedFile& file : files) urls.push_back(QUrl::fromLocalFile(file.path));
        data.setUrls(urls);
        const QPoint at(60, 60);
        // The enter event goes first and has to be accepted, as a real drag must be before it can
        // drop. Both events are handled within `sendEvent`, so the data on the stack outlives
        // them. A failed `ASSERT` here leaves only this helper, not the test.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->body(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page->body(), &dropped);
    }
    std::vector<bool> typingReports(int conversationId) {
        // Reports come back in the order they were recorded, and each one must name the given
        // conversation.
        std::vector<bool> reports;
        for (const RecordedRequest& request : sent("/notifyClientTyping")) {
            EXPECT_EQ(request.json->at("conversationId").get<int>(), conversationId);
            reports.push_back(request.json->at("isTyping").get<bool>());
        }
        return reports;
    }
};

// One conversation is carried through three stages that build on each other: a plain send, a
// reply, and an edit of that very reply.
TEST_F(ConversationComposerTest, TypedRepliedAndEditedTextReachesTheServerAsMeant) {
    const int id = openConversation(3);
    ConversationView& view = showPage(3);
    // The focus checks below need an active window, since a widget has the focus only inside one.
    routerView->activateWindow();
    field().setFocus();

    // Enter sends the trimmed text, and the open conversation hears the typing.
    std::size_t before = count("/sendChatMessage");
    type(QStringLiteral("  Hello there "));
    RecordedRequest request = sendAfter(before);
    EXPECT_EQ(textOf(request, "content"), QStringLiteral("Hello there"));
    // The field must be absent altogether; an id of 0 would fail here.
    EXPECT_FALSE(textOf(request, "replyToMessageId").has_value());
    EXPECT_TRUE(field().toPlainText().isEmpty());
    // Typing reports are requests of their own and may come after the message. There may be more
    // than two, so only the first and the last are judged.
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 2; }));
    const std::vector<bool> reports = typingReports(id);
    EXPECT_TRUE(reports.front());
    EXPECT_FALSE(reports.back()) << "the send ends the typing";

    // A reply shows its strip, goes with the next send and ends with it.
    const auto agentMessage = chat->state().selectedConversationMessages.front();
    // The message was copied out of the state, so its id can still be compared after the send has
    // changed the thread.
    view.startReplyToMessage(agentMessage);
    ASSERT_NE(composer().replyStrip(), nullptr);
    EXPECT_TRUE(composer().replyStrip()->isVisible());
    EXPECT_TRUE(field().hasFocus());
    // Counted anew: with the old count the first send would already satisfy the wait.
    before = count("/sendChatMessage");
    type(QStringLiteral("About that"));
    request = sendAfter(before);
    EXPECT_EQ(textOf(request, "replyToMessageId"),
              QString::number(serverMessageId(agentMessage).value_or(0)));
    EXPECT_FALSE(view.replyingTo().has_value());
    // The bar may drop the strip or merely hide it, and either counts as gone.
    EXPECT_TRUE(composer().replyStrip() == nullptr || !composer().replyStrip()->isVisible());

    // An edit puts the text into the field, hides the attach button and saves in place.
    ASSERT_TRUE(waitUntil([&] {
        // The content check makes sure the last message is the reply just sent, and the server's
        // id must be there because it is dereferenced below.
        const auto& thread = chat->state().selectedConversationMessages;
        return !thread.empty() && thread.back().content == "About that" && serverMessageId(thread.back());
    }));
    const auto own = chat->state().selectedConversationMessages.back();
    view.thread()->setFocus();  // where a right-click on the message leaves it
    ASSERT_FALSE(field().hasFocus());
    view.startEditMessage(own);
    EXPECT_EQ(field().toPlainText(), QStringLiteral("About that"));
    EXPECT_TRUE(composer().isEditing());
    EXPECT_FALSE(composer().attachButton()->isVisible());
    EXPECT_TRUE(field().hasFocus()) << "the edit is typed at once";
    const std::size_t sends = count("/sendChatMessage");
    // The edit leaves the cursor at the end, so " instead" turns "About that" into "About that
    // instead".
    type(QStringLiteral(" instead"));
    ASSERT_TRUE(waitUntil([&] { return count("/editChatMessage") == 1; }));
    const RecordedRequest edit = sent("/editChatMessage").back();
    EXPECT_EQ(textOf(edit, "content"), QStringLiteral("About that instead"));
    EXPECT_EQ(textOf(edit, "messageId"), QString::number(*serverMessageId(own)));
    // The request is recorded before the view has dealt with the answer, so the end of the edit is
    // awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !composer().isEditing(); }));
    EXPECT_TRUE(field().toPlainText().isEmpty());
    EXPECT_TRUE(composer().attachButton()->isVisible());
    EXPECT_EQ(count("/sendChatMessage"), sends) << "an edit sends no new message";
}

// The reply is started before the drop and has to survive the review, so that its id goes out with
// the files.
TEST_F(ConversationComposerTest, TwoDroppedFilesAreReviewedOnceAndSentAsOneReply) {
    const int id = openConversation(2);
    ConversationView& view = showPage(2);
    const auto agentMessage = chat->state().selectedConversationMessages.back();
    view.startReplyToMessage(agentMessage);
    const std::vector<PickedFile> files{picked(QStringLiteral("invoice.pdf"), "%PDF-1.4 invoice"),
                                        picked(QStringLiteral("notes.txt"), "the notes")};

    dropFiles(files);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    // Equality covers path, name and size, so a dropped file has to be described just as `picked`
    // describes it.
    EXPECT_EQ(screen->files(), files);
    EXPECT_TRUE(view.replyingTo().has_value()) << "the reply stays while the files are reviewed";
    // The caption is trimmed like typed text: "  both pages " goes out as "both pages".
    screen->captionField()->setPlainText(QStringLiteral("  both pages "));
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);

    const RecordedRequest request = sendAfter(before);
    // `sendAfter` is content with any count above `before`, so the exact number is checked here;
    // one message per file would give `before + 2`.
    EXPECT_EQ(count("/sendChatMessage"), before + 1) << "one message for both files";
    EXPECT_EQ(uploadedNames(request),
              (std::vector<QString>{QStringLiteral("invoice.pdf"), QStringLiteral("notes.txt")}));
    // Files travel as a form, where the text is called "caption" and not "content" as in a typed
    // message.
    EXPECT_EQ(fieldOf(request, QStringLiteral("caption")), QStringLiteral("both pages"));
    EXPECT_EQ(fieldOf(request, QStringLiteral("conversationId")), QString::number(id));
    EXPECT_EQ(fieldOf(request, QStringLiteral("replyToMessageId")),
              QString::number(serverMessageId(agentMessage).value_or(0)));
    // The reply target is cleared once the send is through, which can be later than the moment the
    // request is recorded.
    ASSERT_TRUE(waitUntil([&] { return !view.replyingTo().has_value(); })) << "the reply ends after the send";
    EXPECT_FALSE(composer().replyStrip() != nullptr && composer().replyStrip()->isVisible());
}

// Keys pressed as soon as the review shows write the caption; the close button and Escape ask before the
// files go, and a key pressed at the question keeps them.
TEST_F(ConversationComposerTest, TheReviewTakesTypingAtOnceAndAsksBeforeTheFilesGo) {
    openConversation(1);
    showPage(1);
    const std::vector<PickedFile> files{picked(QStringLiteral("scan.pdf"), "%PDF-1.4 scan")};
    dropFiles(files);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    // The keys go to whatever widget holds the focus, not to the caption field by name, so the
    // test fails if the review opens with the focus elsewhere.
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("the scan"));
    EXPECT_EQ(screen->captionField()->toPlainText(), QStringLiteral("the scan"));
    // The text contains a space, which would have pressed a focused button; the same screen on top
    // shows that it did not.
    EXPECT_EQ(captionScreen(), screen) << "still open";

    // The close button asks; the space that would have pressed it again now answers Keep.
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(screen->discardPrompt()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_FALSE(screen->discardPrompt()->isVisible());
    EXPECT_TRUE(screen->captionField()->hasFocus());
    // Keeping has to leave the list of files whole, not just the screen open.
    EXPECT_EQ(screen->files(), files);
    // Escape asks too, and Escape again keeps them.
    QTest::keyClick(screen->captionField(), Qt::Key_Escape);
    ASSERT_TRUE(screen->discardPrompt()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(screen->discardPrompt()->isVisible());
    // The second Escape answers the question and goes no further: the review itself stays on top.
    EXPECT_EQ(captionScreen(), screen);

    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const RecordedRequest request = sendAfter(before);
    EXPECT_EQ(fieldOf(request, QStringLiteral("caption")), QStringLiteral("the scan"));
    EXPECT_EQ(uploadedNames(request), std::vector<QString>{QStringLiteral("scan.pdf")});
}

// Goes the whole way from the attach button through the picker to the review, and then backs out
// of it.
TEST_F(ConversationComposerTest, ThePhotoEntryPicksThroughTheReviewAndACancelEndsTheReply) {
    openConversation(1);
    ConversationView& view = showPage(1);
    view.startReplyToMessage(chat->state().selectedConversationMessages.back());
    // The answer is set before the click, so it is ready when the picker is asked. The bytes are
    // no real image, as the test looks only at the file's description.
    picker->answer = {picked(QStringLiteral("photo.png"), "not really a png")};
    const std::size_t before = count("/sendChatMessage");

    QTest::mouseClick(composer().attachButton(), Qt::LeftButton);
    AttachmentPickerContent* content = nullptr;
    // The condition also stores what it finds, so `content` is set once the wait succeeds.
    ASSERT_TRUE(
        waitUntil([&] { return (content = routerView->findChild<AttachmentPickerContent*>()) != nullptr; }));
    // Chosen by position; the requested type checked below confirms that this row asks for images.
    QTest::mouseClick(content->row(1), Qt::LeftButton);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(picker->requests.size(), 1u);
    EXPECT_EQ(picker->requests[0].type, PickerFileType::image);
    EXPECT_EQ(screen->files(), picker->answer);
    // Two clicks are needed: the close button only raises the question, and the discard button
    // answers it.
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view.replyingTo().has_value(); })) << "a cancel ends the reply";
    // Checked after the reply has ended, so the cancel has been handled by the time the sends are
    // counted.
    EXPECT_EQ(count("/sendChatMessage"), before);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit

namespace tandrell::chat::screens::testkit {
namespace {

// The view with its composer in each mode, in each scene.
TEST_F(ConversationComposerTest, TheComposerInEachModeIsSeen) {
    openConversation(6);
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        std::unique_ptr<QWidget> root(shell::testkit::sceneRoot(scene,
                                                                [&](QWidget* context) {
                                                                    // Built straight into the scene with `fast()`,
                                                                    // without the router and the scripted picker that
                                                                    // `showPage` brings.
                                                                    view = std::make_unique<ConversationView>(
                                                                        *chat, *cubit, fast(), context);
                                                                    return view.get();
                                                                },
                                                                {640, 520}));
        root->show();
        ASSERT_TRUE(waitUntil([&] { return thread().threadModel().rowCount() == 6; }));
        settle();
        MessageInputBar& bar = *view->composer();
        // Settles first so that the picture shows the finished layout. Mode and scene are both
        // part of the name, so no picture overwrites another, and reading the file back catches
        // one that was not written.
        const auto shoot = [&](const char* mode) {
            shell::testkit::settle();
            const QString path = shell::testkit::saveScreenshot(
                root.get(),
                QStringLiteral("chat_conversation_composer_%1_").arg(QLatin1String(mode)) + scene.suffix());
            EXPECT_FALSE(QImage(path).isNull()) << mode;
        };
        shoot("empty");
        bar.toggleEmojiPanel();
        ASSERT_TRUE(bar.isEmojiPanelOpen());
        shoot("emoji");
        // Closed again so that the panel does not show in the pictures that follow.
        bar.toggleEmojiPanel();
        // A file dragged over the body shows the overlay.
        QMimeData dragged;
        dragged.setUrls({QUrl::fromLocalFile(picked(QStringLiteral("a.pdf"), "%PDF").path)});
        QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->body(), &enter);
        ASSERT_TRUE(view->dropRegion()->overlay()->isVisible());
        shoot("drop_overlay");
        // Leaving instead of dropping ends the drag without handing any file to the review.
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->body(), &leave);
        bar.setText(QStringLiteral("First line\nsecond line\nand a third that goes on for a while"));
        shoot("multiline");
        bar.clearText();
        view->startReplyToMessage(chat->state().selectedConversationMessages.back());
        shoot("reply");
        // Each mode is undone before the next one starts, so the edit is pictured without the
        // reply.
        view->clearReplyingTo();
        view->startEditMessage(chat->state().selectedConversationMessages.back());
        shoot("edit");
        // A strip made by hand with a fixed seven seconds shows the recording mode without a
        // running recorder, and the same in every scene.
        auto* strip = new RecordingStrip;
        strip->setDuration(std::chrono::seconds(7));
        bar.setRecording(true, strip);
        shoot("recording");
        // The view has to go before `root`, which is destroyed at the end of the round: as its
        // parent, `root` would delete the view and leave `view` pointing to a dead widget.
        view.reset();
    }
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
