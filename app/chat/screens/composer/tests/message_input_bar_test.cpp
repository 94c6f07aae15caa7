/*
 * Drives the message input bar with key events, clicks and direct calls, and checks the field, the
 * buttons and what reaches the host or the server double. Most tests use the bar inside the
 * fixture's host, which records sent texts; the one for pasted files builds its own bar to catch
 * the hand-over. Paste tests replace the clipboard reader with a coroutine and wait for
 * pasteHandled, since the text arrives later than the key press. Typing tests read the recorded
 * /notifyClientTyping requests, and one of them destroys the composer while a request is still
 * held back.
 */
#include "chat/screens/composer/clipboard_files.h"
#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/emoji_panel.h"
#include "chat/screens/composer/round_icon_button.h"
#include "composer_host.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens::testkit {
namespace {

// Adds shortcuts for the bar and its field, exact key events, and a reader for the typing reports.
class MessageInputBarTest : public ComposerFixture {
protected:
    // Goes through `host`, so neither this nor field() may be called once the host is destroyed.
    MessageInputBar& bar() { return *host->composer; }
    ComposerField& field() { return *bar().field(); }

    // Sets the field's text and selection (start == end: the caret).
    void prepare(const QString& text, int start, int end) {
        field().setPlainText(text);
        // textCursor() returns a copy, so the selection takes effect only with setTextCursor()
        // below. The caret ends up at `end`, with the anchor at `start`.
        QTextCursor cursor = field().textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        field().setTextCursor(cursor);
    }
    void press(int key, Qt::KeyboardModifiers modifiers, bool repeat = false, quint32 scanCode = 0) {
        // Built by hand because QTest's key functions cannot mark a press as an auto-repeat.
        // sendEvent delivers it before returning, whether or not the field has the focus.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, QString(), repeat);
        QApplication::sendEvent(&field(), &event);
    }
    // Gives the isTyping values in the order of the recorded requests, and on the way checks that
    // each one names the fixture's conversation.
    std::vector<bool> typingReports() {
        std::vector<bool> reports;
        for (const RecordedRequest& request : sent("/notifyClientTyping")) {
            EXPECT_EQ(request.json->at("conversationId").get<int>(), conversationId);
            reports.push_back(request.json->at("isTyping").get<bool>());
        }
        return reports;
    }
};

TEST_F(MessageInputBarTest, KeysSendBreakLinesOrPassOn) {
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool repeat;
    };
    struct Case {
        const char* name;
        QString text;
        int start, end;
        std::vector<Step> steps;
        QString expectedText;
        int expectedCursor;
        std::vector<QString> expectedSent;
    };
    // Shift+Enter on "abcdef" with 2 to 4 selected replaces "cd", giving "ab\nef" with the caret
    // at 3. Enter sends the whole field wherever the caret stands. The repeats of a held Enter
    // neither send again nor leave a blank line in the cleared field, while keypad Enter breaks
    // the line as a plain text edit does.
    const Case cases[] = {
        {"Enter on blanks sends nothing and adds no line",
         QStringLiteral("   "),
         3,
         3,
         {{Qt::Key_Return, Qt::NoModifier, false}},
         QStringLiteral("   "),
         3,
         {}},
        {"Enter sends the trimmed text and clears",
         QStringLiteral("  hello \n"),
         2,
         2,
         {{Qt::Key_Return, Qt::NoModifier, false}},
         QString(),
         0,
         {QStringLiteral("hello")}},
        {"Shift+Enter replaces the selection by a line feed",
         QStringLiteral("abcdef"),
         2,
         4,
         {{Qt::Key_Return, Qt::ShiftModifier, false}},
         QStringLiteral("ab\nef"),
         3,
         {}},
        {"held Enter sends once",
         QStringLiteral("hi"),
         2,
         2,
         {{Qt::Key_Return, Qt::NoModifier, false},
          {Qt::Key_Return, Qt::NoModifier, true},
          {Qt::Key_Return, Qt::NoModifier, true}},
         QString(),
         0,
         {QStringLiteral("hi")}},
        {"keypad Enter is the field's own",
         QStringLiteral("hi"),
         2,
         2,
         {{Qt::Key_Enter, Qt::KeypadModifier, false}},
         QStringLiteral("hi\n"),
         3,
         {}},
        {"Ctrl+Shift+V is the field's own",
         QStringLiteral("hi"),
         2,
         2,
         {{Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, false}},
         QStringLiteral("hi"),
         2,
         {}},
    };
    int reads = 0;
    // Stands in for the system clipboard and counts its calls, so the test sees whether a key
    // started a paste at all.
    bar().setPasteReader([&reads]() -> QCoro::Task<ClipboardPasteResult> {
        ++reads;
        co_return ClipboardPasteResult{{}, QStringLiteral("pasted")};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host collects sent texts across cases, so the list is emptied before each one.
        host->sent.clear();
        prepare(c.text, c.start, c.end);
        for (const Step& step : c.steps) {
            press(step.key, step.modifiers, step.repeat);
        }
        EXPECT_EQ(field().toPlainText(), c.expectedText);
        EXPECT_EQ(field().textCursor().position(), c.expectedCursor);
        EXPECT_EQ(host->sent, c.expectedSent);
    }
    EXPECT_EQ(reads, 0) << "no case above pastes";
}

TEST_F(MessageInputBarTest, CtrlVPastesOnKeyDownOnlyTextAtTheSelection) {
    int reads = 0;
    bar().setPasteReader([&reads]() -> QCoro::Task<ClipboardPasteResult> {
        ++reads;
        co_return ClipboardPasteResult{{}, QStringLiteral(" pasted ")};
    });
    prepare(QStringLiteral("abcdef"), 1, 3);
    QSignalSpy handled(&bar(), &MessageInputBar::pasteHandled);
    press(Qt::Key_V, Qt::ControlModifier);
    // wait() only sees signals emitted after it is called. The count is checked first in case the
    // paste has already finished, which would make the wait time out.
    ASSERT_TRUE(handled.count() == 1 || handled.wait());
    EXPECT_EQ(field().toPlainText(), QStringLiteral("a pasted def")) << "untrimmed, over the selection";
    // The paste starts at 1 and " pasted " has 8 characters, so the caret lands at 9, right behind
    // it.
    EXPECT_EQ(field().textCursor().position(), 9);
    // Neither this press nor the next may call the reader, so the count still stands at 1
    // afterwards.
    press(Qt::Key_V, Qt::ControlModifier, true);
    press(Qt::Key_V, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(reads, 1) << "a repeated V and V with Alt are the field's own";
    // V with Meta alone pastes just like Ctrl+V.
    press(Qt::Key_V, Qt::MetaModifier);
    ASSERT_TRUE(handled.count() == 2 || handled.wait());
    EXPECT_EQ(reads, 2);
}

TEST_F(MessageInputBarTest, PastedFilesWinOverTextAndAnEmptyClipboardChangesNothing) {
    const PickedFile photo = picked(QStringLiteral("photo.png"), "png bytes");
    std::vector<std::vector<PickedFile>> handed;
    // The reader below captures this by reference, so assigning a new value changes what the next
    // paste finds.
    ClipboardPasteResult next{{photo}, QStringLiteral("also text")};
    // The host's files go to the caption screen; here only the hand-over counts.
    MessageInputBarActions actions;
    actions.onPasteFiles = [&handed](std::vector<PickedFile> files) -> QCoro::Task<void> {
        handed.push_back(files);
        co_return;
    };
    MessageInputBar own(actions);
    own.setPasteReader([&next]() -> QCoro::Task<ClipboardPasteResult> {
        // Returned through a const reference, so the result is copied and `next` keeps its
        // content.
        const ClipboardPasteResult& current = next;
        co_return current;
    });
    own.show();
    QSignalSpy handled(&own, &MessageInputBar::pasteHandled);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(own.field(), &paste);
    ASSERT_TRUE(handled.count() == 1 || handled.wait());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], std::vector<PickedFile>{photo});
    EXPECT_EQ(own.text(), QString()) << "the text is ignored when files came";
    // No files and no text. pasteHandled is still emitted for such a paste, which gives the test
    // something to wait for.
    next = ClipboardPasteResult{};
    QApplication::sendEvent(own.field(), &paste);
    ASSERT_TRUE(handled.count() == 2 || handled.wait());
    EXPECT_EQ(handed.size(), 1u);
    EXPECT_EQ(own.text(), QString());
}

TEST_F(MessageInputBarTest, TrailingButtonsFollowRecordingEditingAndText) {
    struct Case {
        bool recording, editing, hasText;
        TrailingButtons expected;
    };
    // Recording wins over everything else. Otherwise editing or text gives the send button, and
    // only an idle, empty bar offers recording.
    const Case cases[] = {
        {true, false, false, TrailingButtons::recording}, {true, true, true, TrailingButtons::recording},
        {false, true, false, TrailingButtons::send},      {false, false, true, TrailingButtons::send},
        {false, true, true, TrailingButtons::send},       {false, false, false, TrailingButtons::record},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.recording << c.editing << c.hasText);
        // The plain function and the real widget are held against the same expected value, so they
        // cannot drift apart.
        EXPECT_EQ(trailingButtonsFor(c.recording, c.editing, c.hasText), c.expected);
        // Ends a recording left from the previous case, so the edit state and text are set on a
        // bar that is not recording.
        bar().setRecording(false);
        bar().setEditing(c.editing);
        bar().setText(c.hasText ? QStringLiteral("text") : QString());
        bar().setRecording(c.recording, new QWidget);
        EXPECT_EQ(bar().trailingButtons(), c.expected);
        EXPECT_EQ(bar().sendButton()->isVisible(), c.expected == TrailingButtons::send);
        EXPECT_EQ(bar().recordButton()->isVisible(), c.expected == TrailingButtons::record);
        EXPECT_EQ(bar().attachButton()->isVisible(), !c.editing) << "no attaching while editing";
        EXPECT_EQ(bar().emojiButton()->isVisible(), !c.recording) << "no emoji while recording";
        if (c.expected == TrailingButtons::send) {
            EXPECT_EQ(bar().sendButton()->toolTip(),
                      c.editing ? QStringLiteral("Save edit") : QStringLiteral("Send message"));
        }
    }
    bar().setRecording(false);
    bar().setEditing(false);
    bar().setText(QString());
    // The three calls above bring the bar back to idle and empty, the one state in which this
    // button is visible.
    QTest::mouseClick(bar().recordButton(), Qt::LeftButton);
    EXPECT_EQ(host->recordPresses, 1) << "the record button is the recorder's hook";
}

TEST_F(MessageInputBarTest, WhileEditingTheSaveButtonStaysAndAnEmptyFieldSendsNothing) {
    bar().setEditing(true);
    bar().setText(QStringLiteral("old text"));
    // "old text" has 8 characters.
    EXPECT_EQ(field().textCursor().position(), 8) << "an edit starts with the caret at the end";
    field().clear();
    ASSERT_TRUE(bar().sendButton()->isVisible());
    QTest::mouseClick(bar().sendButton(), Qt::LeftButton);
    // Both ways of sending are tried on the empty field, the button and the Enter key.
    press(Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(host->sent.empty());
    bar().setText(QStringLiteral("new text "));
    QTest::mouseClick(bar().sendButton(), Qt::LeftButton);
    EXPECT_EQ(host->sent, std::vector<QString>{QStringLiteral("new text")});
}

TEST_F(MessageInputBarTest, TypingIsReportedForTheOpenConversationAndEndsWithTheSend) {
    view->activateWindow();
    field().setFocus();
    QTest::keyClicks(&field(), QStringLiteral("he"));
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 1; }));
    // Two letters were typed, so a report per key would already show up as a second true.
    EXPECT_EQ(typingReports(), std::vector<bool>{true}) << "one report for the start of typing";
    press(Qt::Key_Return, Qt::NoModifier);
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 2; }));
    const std::vector<bool> reports = typingReports();
    // At least two, not exactly two: further false reports are allowed, as long as the first is
    // true, the last is false and there is a single true.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_TRUE(reports.front());
    EXPECT_FALSE(reports.back()) << "the send ends the typing";
    EXPECT_EQ(std::count(reports.begin(), reports.end(), true), 1)
        << "no second start for one burst of typing";
    EXPECT_EQ(host->sent, std::vector<QString>{QStringLiteral("he")});
}

TEST_F(MessageInputBarTest, ATrueStillOnItsWayWhenTheComposerGoesIsRetractedThroughTheEngine) {
    // The double records these requests but keeps back its answers, so the first true stays
    // unanswered.
    hold("/notifyClientTyping");
    view->activateWindow();
    field().setFocus();
    QTest::keyClicks(&field(), QStringLiteral("he"));
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 1; }));
    press(Qt::Key_Return, Qt::NoModifier);
    // The false goes out without waiting for the answer to the true.
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 2; }));
    // The conversation closes while the double still holds the true: the composer and its host go first.
    view.reset();
    // The host was destroyed together with the view, so the pointer is cleared to keep the
    // dangling address from being used.
    host = nullptr;
    server.releaseHeld(QStringLiteral("/notifyClientTyping"));
    // The composer no longer exists here, so the third report has to come from something that
    // outlives it.
    ASSERT_TRUE(waitUntil([&] { return count("/notifyClientTyping") >= 3; }));
    EXPECT_EQ(typingReports(), (std::vector<bool>{true, false, false}))
        << "the late true is followed by a false";
}

TEST_F(MessageInputBarTest, ReplyStripShowsTheAnsweredMessageAndItsCloseCancels) {
    EXPECT_EQ(bar().replyStrip(), nullptr);
    // Gives the cancel something to clear; setting the preview below only concerns the strip.
    host->replyTo = 41;
    bar().setReplyPreview(
        MessageInputBarReplyPreviewData{QStringLiteral("Agent Smith"), QStringLiteral("the snippet"),
                                        QColor(Qt::darkGreen), QStringLiteral(":/icons/filled_image.svg")});
    ASSERT_NE(bar().replyStrip(), nullptr);
    auto* close = bar().replyStrip()->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->toolTip(), QStringLiteral("Cancel reply"));
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(host->replyTo.has_value());
    // The test takes the preview away itself, as the party that set it would do after a cancel.
    bar().setReplyPreview(std::nullopt);
    EXPECT_EQ(bar().replyStrip(), nullptr);
}

TEST_F(MessageInputBarTest, TheEmojiPanelTakesTheFocusAndAClickIntoTheFieldClosesIt) {
    view->activateWindow();
    // hasFocus() is true only inside the active window, so the focus checks depend on this.
    QApplication::setActiveWindow(view.get());
    field().setFocus();
    ASSERT_TRUE(waitUntil([&] { return field().hasFocus(); }));
    QTest::mouseClick(bar().emojiButton(), Qt::LeftButton);
    EXPECT_TRUE(bar().isEmojiPanelOpen());
    EXPECT_TRUE(bar().emojiPanel()->isVisible());
    EXPECT_FALSE(field().hasFocus()) << "no caret while the panel is open";
    EXPECT_EQ(bar().emojiButton()->toolTip(), QStringLiteral("Keyboard"));
    // The emoji goes into the field although the field has no focus, and the text it leaves there
    // brings up the send button.
    bar().emojiPanel()->pick(QStringLiteral("😀"));
    EXPECT_EQ(field().toPlainText(), QStringLiteral("😀"));
    EXPECT_EQ(bar().trailingButtons(), TrailingButtons::send);
    // A plain text edit receives mouse events on its viewport, so a click sent to the field itself
    // would not act like a user's.
    QTest::mouseClick(field().viewport(), Qt::LeftButton);
    EXPECT_FALSE(bar().isEmojiPanelOpen());
    EXPECT_FALSE(bar().emojiPanel()->isVisible());
    EXPECT_EQ(bar().emojiButton()->toolTip(), QStringLiteral("Emoji"));
}

TEST_F(MessageInputBarTest, TheFieldGrowsFromOneToSixLines) {
    const int one = field().height();
    // Three lines against one measure the height of two added lines, without knowing the margins.
    prepare(QStringLiteral("a\nb\nc"), 0, 0);
    const int three = field().height();
    EXPECT_GT(three, one);
    // Nine lines of text, three more than are shown; the field stops growing at the limit.
    prepare(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"), 0, 0);
    EXPECT_EQ(field().shownLines(), ComposerField::kMaxLines);
    const int six = field().height();
    EXPECT_EQ(six - one, (three - one) * 5 / 2) << "every line adds the same height";
    // pixelSize() gives -1 for a font sized in points, so this also requires the size to be set in
    // pixels.
    EXPECT_EQ(field().font().pixelSize(), 17);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
