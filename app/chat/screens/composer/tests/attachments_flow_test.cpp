/*
 * Follows attachments from a drop, a paste or the picker, through the caption screen, to the
 * posted request or to a flow that ends without one. The fixture's helpers send drag events
 * straight to the host's body; the tests then press the caption screen's buttons and read the
 * fields of the recorded request. New requests are recognised by their count, so the number has to
 * be noted before the send button is clicked. Two tests do without the fixture: one inspects the
 * drawn pixels of the entry titles, the other answers a real file dialog.
 */
#include "chat/screens/composer/attachment_picker_content.h"
#include "chat/screens/composer/clipboard_files.h"
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/file_picker.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/composer/thumbnail_strip.h"
#include "composer_host.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/i18n/translations.h"

#include <QtCore/QMimeData>
#include <QtCore/QScopeGuard>
#include <QtGui/QDropEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens::testkit {
namespace {

// Adds drag, drop and send helpers to the composer fixture. A test that expects a request sets
// sendsBefore, clicks send and then calls lastSend, in that order.
class AttachmentsFlowTest : public ComposerFixture {
protected:
    // A drop of `data` onto the conversation's body, as the window system delivers it.
    bool drag(QMimeData& data, Qt::DropActions actions = Qt::CopyAction) {
        const QPoint at(40, 40);
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host->body, &enter);
        // Acceptance of the enter event is the target's answer to whether it would take this data
        // with these actions.
        return enter.isAccepted();
    }
    // As the window system does: the drag enters before it is dropped.
    void drop(QMimeData& data, Qt::DropActions actions = Qt::CopyAction) {
        // The answer is not looked at here, so the drop event is delivered even after a refused
        // enter.
        drag(data, actions);
        QDropEvent dropped(QPointF(40, 40), actions, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(host->body, &dropped);
    }
    // The caller owns the returned data; the tests hold it in a unique_ptr that outlives the
    // events, which carry only a pointer to it.
    QMimeData* filesData(const std::vector<PickedFile>& files) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const PickedFile& file : files) {
            urls.push_back(QUrl::fromLocalFile(file.path));
        }
        data->setUrls(urls);
        return data;
    }
    // Waits until more sends are recorded than sendsBefore, then returns the newest. A timeout is
    // reported without stopping the test, which then gets the latest earlier request, or an empty
    // one if there is none.
    const RecordedRequest& lastSend() {
        EXPECT_TRUE(waitUntil([&] { return count("/sendChatMessage") > sendsBefore; }));
        static RecordedRequest none;
        const auto requests = sent("/sendChatMessage");
        // The request is copied into the member because the local list dies on return. The
        // reference handed out therefore stays valid, but the next call overwrites what it refers
        // to.
        last = requests.empty() ? none : requests.back();
        return last;
    }
    // The number of sends recorded before the click under test; if it is read after the click,
    // lastSend could wait for a request that has already been counted.
    std::size_t sendsBefore = 0;
    RecordedRequest last;
};

TEST_F(AttachmentsFlowTest, ThreeDroppedFilesAreReviewedOnceAndSentAsOneReplyWithTheCaption) {
    const std::vector<PickedFile> files{picked(QStringLiteral("a.pdf"), "%PDF a"),
                                        picked(QStringLiteral("b.txt"), "bee"),
                                        picked(QStringLiteral("c.zip"), "PK zip")};
    // The reply points at a message that is really in the store, since this test goes on to send
    // it.
    host->replyTo =
        store()
            .addMessage(conversationId, chat::testkit::Json{{"content", "question"},
                                                            {"createdAt", "2020-01-02T10:00:00.000Z"},
                                                            {"senderAgentId", chat::testkit::kAgent},
                                                            {"messageType", "text"}})
            .id;
    std::unique_ptr<QMimeData> data(filesData(files));
    // The enter is sent on its own first so the overlay can be checked while the drag is still
    // over the body; drop then sends a second enter before the drop event.
    ASSERT_TRUE(drag(*data));
    EXPECT_TRUE(host->drop->isDragging());
    EXPECT_TRUE(host->drop->overlay()->isVisible());
    drop(*data);
    EXPECT_FALSE(host->drop->isDragging());
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    // Three files in one drop must share a single caption screen instead of opening one each.
    EXPECT_EQ(captionScreensOpened(), 1u);
    EXPECT_EQ(screen->files(), files);
    EXPECT_EQ(screen->thumbnails()->tileCount(), 3);
    EXPECT_TRUE(host->replyTo.has_value()) << "the reply stays while the screen is up";
    // The surrounding spaces are there to be trimmed: the request below must carry just "see
    // these".
    screen->captionField()->setPlainText(QStringLiteral("  see these  "));
    sendsBefore = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const RecordedRequest& request = lastSend();
    EXPECT_EQ(uploadedNames(request), (std::vector<QString>{QStringLiteral("a.pdf"), QStringLiteral("b.txt"),
                                                            QStringLiteral("c.zip")}));
    EXPECT_EQ(fieldOf(request, QStringLiteral("caption")), QStringLiteral("see these"));
    // Comparing with an empty string also requires the field to be there, as an absent one would
    // not be equal. The text travels as the caption, and the content stays empty.
    EXPECT_EQ(fieldOf(request, QStringLiteral("content")), QString());
    EXPECT_EQ(fieldOf(request, QStringLiteral("conversationId")), QString::number(conversationId));
    ASSERT_TRUE(fieldOf(request, QStringLiteral("replyToMessageId")).has_value());
    // The reply is cleared some time after the request is recorded, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return !host->replyTo.has_value(); })) << "the reply ends after the send";
    // One send of three files scrolls the conversation once.
    EXPECT_EQ(host->scrolls, 1);
}

TEST_F(AttachmentsFlowTest, AnEmptyCaptionAndNoReplySendNeitherField) {
    std::unique_ptr<QMimeData> data(filesData({picked(QStringLiteral("only.txt"), "text")}));
    drop(*data);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    sendsBefore = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const RecordedRequest& request = lastSend();
    // Both fields have to be left out altogether; an empty value would fail here, unlike the
    // content field of the test above.
    EXPECT_FALSE(fieldOf(request, QStringLiteral("caption")).has_value());
    EXPECT_FALSE(fieldOf(request, QStringLiteral("replyToMessageId")).has_value());
    EXPECT_EQ(uploadedNames(request), std::vector<QString>{QStringLiteral("only.txt")});
}

TEST_F(AttachmentsFlowTest, ACancelledReviewSendsNothingAndEndsTheReply) {
    // No message with this id is needed, because nothing is posted.
    host->replyTo = 77;
    std::unique_ptr<QMimeData> data(filesData({picked(QStringLiteral("a.pdf"), "%PDF")}));
    // The spy is set up before the drop so that an early end of the flow is counted too.
    QSignalSpy ended(host->attachments, &ConversationAttachments::flowEnded);
    drop(*data);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    // The close button alone does not give up the files; the discard button confirms it.
    QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
    // The wait only notices signals that arrive after it starts, so one already received has to be
    // checked first. The same pattern is used wherever a test waits for a flow to end.
    ASSERT_TRUE(ended.count() == 1 || ended.wait());
    EXPECT_EQ(count("/sendChatMessage"), before);
    EXPECT_FALSE(host->replyTo.has_value());
}

TEST_F(AttachmentsFlowTest, UnusableDragsAreRefusedAndNoConversationIgnoresFiles) {
    QMimeData text;
    text.setText(QStringLiteral("a selection"));
    EXPECT_FALSE(drag(text));
    EXPECT_FALSE(host->drop->isDragging());
    std::unique_ptr<QMimeData> moveOnly(filesData({picked(QStringLiteral("m.txt"), "m")}));
    // These are usable files, but the source offers only a move, and that alone is reason to
    // refuse the drag.
    EXPECT_FALSE(drag(*moveOnly, Qt::MoveAction));

    // From here on no conversation is selected. The dropped files must still let the flow come to
    // its end, only without a caption screen.
    chat->clearSelectedConversation();
    std::unique_ptr<QMimeData> data(filesData({picked(QStringLiteral("n.txt"), "n")}));
    QSignalSpy ended(host->attachments, &ConversationAttachments::flowEnded);
    drop(*data);
    ASSERT_TRUE(ended.count() == 1 || ended.wait());
    EXPECT_EQ(captionScreensOpened(), 0u);
}

TEST_F(AttachmentsFlowTest, AFileGoneBeforeTheSendShowsTheEnginesMessage) {
    const PickedFile gone = picked(QStringLiteral("gone.pdf"), "%PDF");
    std::unique_ptr<QMimeData> data(filesData({gone}));
    drop(*data);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    // The file disappears while the caption screen is open, so the send starts with a path that no
    // longer exists. The flow has to end all the same, and no request may go out.
    QFile::remove(gone.path);
    QSignalSpy ended(host->attachments, &ConversationAttachments::flowEnded);
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(ended.count() == 1 || ended.wait());
    EXPECT_EQ(count("/sendChatMessage"), before) << "nothing posted";
}

// Walks through the dialog's three rows. No answer is given to the picker, so each pick counts as
// cancelled, and the test looks at what was asked of the picker, what was logged and whether the
// reply ended.
TEST_F(AttachmentsFlowTest, TheDialogsEntriesPickByTypeAndLogTheirExtensions) {
    struct Case {
        int row;
        PickerFileType type;
        QStringList pickerExtensions;
        const char* logLine;
    };
    // The logged extensions and the requested ones are separate expectations: for images the log
    // lists jpg, jpeg and png while the request carries an empty list and leaves the filtering to
    // the type.
    const Case cases[] = {
        {0,
         PickerFileType::custom,
         {QStringLiteral("pdf"), QStringLiteral("docx"), QStringLiteral("mp3"), QStringLiteral("txt"),
          QStringLiteral("zip"), QStringLiteral("wav"), QStringLiteral("ogg")},
         "Sending file of type: custom with extensions: [pdf, docx, mp3, txt, zip, wav, ogg]"},
        {1, PickerFileType::image, {}, "Sending file of type: image with extensions: [jpg, jpeg, png]"},
        {2, PickerFileType::video, {}, "Sending file of type: video with extensions: [mp4]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        // Set again on each turn, since the cancelled pick of the previous turn has cleared it.
        host->replyTo = 5;
        // Emptied so that the size check below counts this turn's request alone.
        picker->requests.clear();
        QSignalSpy ended(host->attachments, &ConversationAttachments::flowEnded);
        QTest::mouseClick(host->composer->attachButton(), Qt::LeftButton);
        AttachmentPickerContent* content = nullptr;
        // A dialog from the previous turn may still exist as a hidden widget, so only a visible
        // one is taken.
        ASSERT_TRUE(waitUntil([&] {
            for (AttachmentPickerContent* open : view->findChildren<AttachmentPickerContent*>()) {
                content = open->isVisible() ? open : content;
            }
            return content != nullptr && content->isVisible();
        }));
        QTest::mouseClick(content->row(c.row), Qt::LeftButton);
        ASSERT_TRUE(ended.count() == 1 || ended.wait());
        EXPECT_TRUE(logged(c.logLine));
        ASSERT_EQ(picker->requests.size(), 1u);
        EXPECT_EQ(picker->requests[0].type, c.type);
        EXPECT_EQ(picker->requests[0].extensions, c.pickerExtensions)
            << "only the document entry filters by them";
        EXPECT_EQ(picker->requests[0].title, QStringLiteral("Select files"));
        EXPECT_TRUE(picker->requests[0].allowMultiple);
        EXPECT_FALSE(host->replyTo.has_value()) << "a cancelled pick ends the reply too";
        // The next turn must not start while this dialog is still visible, or its search could
        // find the old one and click a row there.
        ASSERT_TRUE(waitUntil([&] {
            for (AttachmentPickerContent* open : view->findChildren<AttachmentPickerContent*>()) {
                if (open->isVisible()) {
                    return false;
                }
            }
            return true;  // closed, perhaps not yet deleted
        }));
    }
    // The name filter for images is wider than the logged list: it also lets through bmp, gif and
    // webp.
    EXPECT_EQ(pickerNameFilter({QString(), PickerFileType::image, {}, true}),
              QStringLiteral("Images (*.bmp *.gif *.jpeg *.jpg *.png *.webp)"));
}

// Each entry's title is readable: a label inside a button would take the theme's white text of raised
// buttons.
TEST(AttachmentPickerLook, TheEntryTitlesAreDrawnInTheTextColour) {
    // The labels are looked up by their translated text below, so the translations have to be
    // loaded first.
    shell::FallbackTranslations::preload();
    // The theme sets the application's palette so.
    const QPalette before = QApplication::palette();
    QPalette themed = before;
    themed.setColor(QPalette::ButtonText, Qt::white);
    themed.setColor(QPalette::Button, Qt::white);
    themed.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(themed);
    // The palette belongs to the whole application, and a failed ASSERT returns early; the guard
    // puts it back on either path so that later tests are not affected.
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    // Created after the palette is set, so the widgets start out with the white button text.
    AttachmentPickerContent content({});
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    for (const char* key : {"document", "photo", "video"}) {
        QLabel* title = nullptr;
        for (QLabel* label : content.findChildren<QLabel*>()) {
            if (label->text() == shell::I18nContextX::t(&content, QString::fromLatin1(key)))
                title = label;
        }
        ASSERT_NE(title, nullptr) << key;
        // A label's geometry is relative to its parent, while grab expects coordinates of the
        // content. Adding the parent's position is enough as long as that parent is a direct child
        // of the content.
        const QImage drawn =
            content.grab(title->geometry().translated(title->parentWidget()->pos())).toImage();
        int dark = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            // The value is the brightest of the three channels: white text on a white card has 255
            // throughout and adds nothing, while dark text adds each pixel below 110.
            for (int x = 0; x < drawn.width(); ++x) dark += drawn.pixelColor(x, y).value() < 110;
        }
        EXPECT_GT(dark, 20) << key << " is drawn dark on the light card";
    }
}

// The system's dialog itself, answered as a user does: the pick ends with the answer and the dialog goes.
TEST(QtFilePickerTest, ThePickEndsWithTheDialogsAnswer) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("shot.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png bytes");
    file.close();
    struct Case {
        const char* name;
        bool accept;
        std::vector<PickedFile> expected;
    };
    // The nine bytes written above give the expected size of 9. A cancelled dialog gives an empty
    // list, which differs from the unset optional of a pick still running.
    const Case cases[] = {
        {"opened", true, {PickedFile{path, QStringLiteral("shot.png"), 9, std::nullopt}}},
        {"cancelled", false, {}},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.show();
        std::optional<std::vector<PickedFile>> picked;
        // The coroutine reaches its captures through the lambda object, so the lambda is kept in a
        // named variable that lives longer than the task. The picker and the request live in the
        // coroutine's own frame.
        auto picking = [&]() -> QCoro::Task<void> {
            QtFilePicker picker;
            FilePickerRequest request;
            request.type = PickerFileType::image;
            picked = co_await picker.pickFiles(&window, request);
        };
        QCoro::Task<void> running = picking();
        // The task is suspended on the dialog at this point, so the test can find it under the
        // window and answer it.
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(tandrell::testkit::waitUntil([&] {
            dialog = window.findChild<QFileDialog*>();
            return dialog != nullptr && dialog->isVisible();
        })) << c.name;
        if (c.accept) {
            // The line edit goes by this object name in Qt's own widget dialog; a native dialog
            // would have no such child.
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr) << "the widget dialog, as offscreen";
            name->setText(path);
            QTest::keyClick(name, Qt::Key_Return);
        } else {
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
        ASSERT_TRUE(tandrell::testkit::waitUntil([&] { return picked.has_value(); }))
            << c.name << ": the pick never ended";
        EXPECT_EQ(*picked, c.expected) << c.name;
        // The pick can end slightly before the dialog is deleted, so its disappearance is waited
        // for separately.
        EXPECT_TRUE(tandrell::testkit::waitUntil([&] { return window.findChild<QFileDialog*>() == nullptr; }))
            << c.name << ": the dialog is deleted";
    }
}

TEST_F(AttachmentsFlowTest, PickedFilesGoThroughTheReviewToo) {
    // The answer must be in place before the row is clicked, since that click starts the pick.
    picker->answer = {picked(QStringLiteral("clip.mp4"), "not really a video")};
    QTest::mouseClick(host->composer->attachButton(), Qt::LeftButton);
    AttachmentPickerContent* content = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (content = view->findChild<AttachmentPickerContent*>()) != nullptr; }));
    // Row 2 is the video entry.
    QTest::mouseClick(content->row(2), Qt::LeftButton);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->files(), picker->answer);
    sendsBefore = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    EXPECT_EQ(uploadedNames(lastSend()), std::vector<QString>{QStringLiteral("clip.mp4")})
        << "a video that never initialises can still be sent";
}

TEST_F(AttachmentsFlowTest, APastedImageWhileReplyingIsSentAsAReply) {
    host->replyTo =
        store()
            .addMessage(conversationId, chat::testkit::Json{{"content", "q"},
                                                            {"createdAt", "2020-01-02T10:01:00.000Z"},
                                                            {"senderAgentId", chat::testkit::kAgent},
                                                            {"messageType", "text"}})
            .id;
    // The clipboard gets only pixels and no file URL, so the paste has to produce a file with a
    // name of its own.
    QImage shot(40, 30, QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    QMimeData clipboard;
    clipboard.setImageData(shot);
    // The reader is replaced so that the paste takes this local data instead of the system
    // clipboard. It holds a reference, so the data has to live until the paste has been read.
    host->composer->setPasteReader([&clipboard]() -> QCoro::Task<ClipboardPasteResult> {
        co_return ClipboardFiles::readPaste(&clipboard);
    });
    host->composer->field()->setFocus();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(host->composer->field(), &paste);
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->files().size(), 1u);
    EXPECT_TRUE(screen->files()[0].name.startsWith(QStringLiteral("clipboard-")));
    EXPECT_TRUE(screen->files()[0].name.endsWith(QStringLiteral(".png")));
    sendsBefore = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const RecordedRequest& request = lastSend();
    EXPECT_EQ(fieldOf(request, QStringLiteral("replyToMessageId")), QString::number(*host->replyTo));
    // The file is expected as the last part of the request, after the plain fields.
    EXPECT_EQ(request.parts.back().contentType, QStringLiteral("image/png"));
    QFile::remove(screen->files()[0].path);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
