// The conversation view on a real X display, with a second program on it: another program's clipboard
// pasted into the composer, and files dragged over from another program.
#include "chat/screens/composer/file_drop_region.h"
#include "chat/screens/conversation/tests/conversation_composer_fixture.h"
#include "testing/x11_peers/peer_process.h"

#include <QtCore/QBuffer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include "chat/screens/composer/round_icon_button.h"

namespace tandrell::chat::screens::testkit {
namespace {

using tandrell::testkit::PeerProcess;

// Steps of the pointer between the drag source and the drop region, so the region sees the drag move.
constexpr int kDragSteps = 4;

// Puts the conversation view on a real X server, because clipboard and drag data from another
// process must cross it. Tests build the conversation first, then call showOnScreen, then start a
// peer process whose printed lines tell them when it is ready.
class ConversationDesktopTest : public ConversationComposerFixture {
protected:
    // GTEST_SKIP returns from here, so on another platform plugin the base fixture is not set up
    // and the test body does not run.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        }
        ConversationComposerFixture::SetUp();
    }

    // X maps windows asynchronously, so this waits for exposure before any focus, paste or pointer
    // step relies on the window being there.
    ConversationView& showOnScreen() {
        ConversationView& view = showPage(1);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(routerView.get()));
        return view;
    }

    // An X11 clipboard owner serves its data on request, so the caller keeps the returned peer in
    // scope until the paste has been read.
    std::unique_ptr<PeerProcess> hold(const QStringList& content) {
        auto peer = tandrell::testkit::holdClipboard(content);
        EXPECT_TRUE(peer->hasPrinted(QStringLiteral("held"))) << peer->output().toStdString();
        return peer;
    }

    // The key event is synthesised inside this process; only the clipboard content comes through
    // the X server.
    void pressCtrlV() {
        routerView->activateWindow();
        field().setFocus();
        QTest::keyClick(&field(), Qt::Key_V, Qt::ControlModifier);
    }

    // Counts dialog entries on the route stack and passes over other kinds: a page with one dialog
    // above it gives 1.
    std::size_t dialogsOpen() const {
        std::size_t open = 0;
        for (const auto& entry : routes->stack())
            open += entry.kind == platform::ui::EntryKind::dialog ? 1 : 0;
        return open;
    }

    static QStringList argumentsOf(QPoint at) { return {QString::number(at.x()), QString::number(at.y())}; }
};

TEST_F(ConversationDesktopTest, AnotherProgramsFilesAndScreenshotArePastedThroughTheReview) {
    const int id = openConversation(1);
    showOnScreen();
    const std::vector<PickedFile> files{picked(QStringLiteral("invoice.pdf"), "%PDF-1.4 invoice"),
                                        picked(QStringLiteral("notes.txt"), "the notes")};
    {
        // One clipboard offer carries both URLs and plain text, so the paste has to choose between
        // them.
        const auto peer = hold({QStringLiteral("--url"), QUrl::fromLocalFile(files[0].path).toString(),
                                QStringLiteral("--url"), QUrl::fromLocalFile(files[1].path).toString(),
                                QStringLiteral("--text"), QStringLiteral("invoice.pdf notes.txt")});
        pressCtrlV();
        MediaCaptionScreen* screen = captionScreen();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->files(), files);
        QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
        QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
        // The first review must be gone before the second paste, or the later lookup could find
        // the old screen.
        ASSERT_TRUE(waitUntil([&] { return dialogsOpen() == 0; }));
        EXPECT_TRUE(field().toPlainText().isEmpty()) << "files win over the text";
    }

    QImage shot(64, 48, QImage::Format_RGB32);
    shot.fill(Qt::darkBlue);
    // The suffix names no image format, so the save below has to state PNG itself.
    const QString shotPath = folder.filePath(QStringLiteral("shot.bytes"));
    ASSERT_TRUE(shot.save(shotPath, "PNG"));
    // Only raw image bytes are offered, with no URL to take a file name from, hence the generated
    // name checked below.
    const auto peer = hold({QStringLiteral("--bytes"), QStringLiteral("image/png"), shotPath});
    pressCtrlV();
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->files().size(), 1u);
    EXPECT_TRUE(screen->files()[0].name.startsWith(QLatin1String("clipboard-")));
    // Taken before the click, so the request it causes can be told from earlier ones.
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    const RecordedRequest request = sendAfter(before);
    EXPECT_EQ(uploadedNames(request), std::vector<QString>{screen->files()[0].name});
    EXPECT_EQ(fieldOf(request, QStringLiteral("conversationId")), QString::number(id));
}

TEST_F(ConversationDesktopTest, FilesDraggedFromAnotherProgramAreReviewedOnce) {
    openConversation(1);
    ConversationView& view = showOnScreen();
    // Gives the cancel at the end of the test a reply to clear.
    view.startReplyToMessage(chat->state().selectedConversationMessages.back());
    const std::vector<PickedFile> files{picked(QStringLiteral("one.pdf"), "%PDF-1.4 one"),
                                        picked(QStringLiteral("two.txt"), "two"),
                                        picked(QStringLiteral("three.zip"), "PK three")};
    QStringList paths;
    for (const PickedFile& file : files) paths.push_back(file.path);

    // The source sits over this window's top corner; the drop goes to the middle of the body.
    const QPoint sourceAt = routerView->mapToGlobal(QPoint(4, 4));
    const auto source = tandrell::testkit::startDragSource(sourceAt.x(), sourceAt.y(), paths);
    // A press before the source's window shows would land on the window beneath it.
    ASSERT_TRUE(source->waitForLine(QStringLiteral("shown"))) << source->output().toStdString();
    // In this window's coordinates the press falls at (24, 24): the source's corner at (4, 4) plus
    // 20 each way.
    const QPoint from = sourceAt + QPoint(20, 20);
    const QPoint to = view.body()->mapToGlobal(view.body()->rect().center());
    // The button stays down after this command, since the release comes only with the later
    // mouseup.
    ASSERT_TRUE(tandrell::testkit::runXdotool(QStringList{"mousemove", "--sync"} + argumentsOf(from) +
                                              QStringList{"mousedown", "1"}));
    ASSERT_TRUE(source->waitForLine(QStringLiteral("dragging")));
    for (int step = 1; step <= kDragSteps; ++step) {
        // Multiplying before dividing spaces the points evenly and ends exactly on the target:
        // from x 100 to x 300 the stops are 150, 200, 250 and 300.
        const QPoint at = from + (to - from) * step / kDragSteps;
        ASSERT_TRUE(tandrell::testkit::runXdotool(QStringList{"mousemove", "--sync"} + argumentsOf(at)));
    }
    // Drag events arrive through the X server after xdotool returns, so the state is polled. The
    // overlay is checked before the release, which ends the drag.
    ASSERT_TRUE(waitUntil([&] { return view.dropRegion()->isDragging(); })) << "the overlay while dragging";
    EXPECT_TRUE(view.dropRegion()->overlay()->isVisible());
    EXPECT_EQ(view.dropRegion()->overlay()->geometry(), view.body()->rect());

    ASSERT_TRUE(tandrell::testkit::runXdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    MediaCaptionScreen* screen = captionScreen();
    ASSERT_NE(screen, nullptr) << source->output().toStdString();
    EXPECT_EQ(screen->files(), files);
    // Three files dropped together share one dialog.
    EXPECT_EQ(dialogsOpen(), 1u) << "reviewed once";
    EXPECT_FALSE(view.dropRegion()->isDragging());
    EXPECT_FALSE(view.dropRegion()->overlay()->isVisible());
    // The source reports the action its drag ended with; a copy leaves the files with it.
    ASSERT_TRUE(source->waitForLine(QStringLiteral("dropped copy"))) << source->output().toStdString();

    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(screen->closeButton(), Qt::LeftButton);
    QTest::mouseClick(screen->discardButton(), Qt::LeftButton);
    // Waiting for the reply to clear means the cancel has taken effect before the send count is
    // compared.
    ASSERT_TRUE(waitUntil([&] { return !view.replyingTo().has_value(); })) << "a cancel ends the reply";
    EXPECT_EQ(count("/sendChatMessage"), before);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
