// The thread's rows against the states they are made from: each row shows the state's own message (the
// shared, immutable element), not a copy of it, so a thread is held once however many rows show it.
#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;

// Puts a shown thread through chains of states and compares the rows it keeps with what building
// them from nothing gives. One test looks at the model: which rows are signalled as changed and
// which message objects they point to. The other looks at geometry: heights, gaps and the row that
// must not move. Each step works on the state the step before it left, so the order of the steps
// and the indexes in them belong together.
std::vector<GetChatMessagesItem> messagesFrom(std::int64_t first, std::int64_t last) {
    std::vector<GetChatMessagesItem> messages;
    for (std::int64_t id = first; id <= last; ++id)
        messages.push_back(textMessage(id, "line " + std::to_string(id), id % 3 == 0));
    return messages;
}

class ThreadRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        thread.resize(700, 500);
        thread.setEnvironment(environment(false, 700));
        thread.setBackdropTime(0.0);
        thread.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&thread));
    }
    // Applies the state and waits until it has settled; the rows signalled changed on the way.
    int apply(const ChatState& state) {
        // The spies are made before the state is applied, so signals sent during the call are
        // counted too.
        QSignalSpy changed(&thread.threadModel(), &QAbstractItemModel::dataChanged);
        QSignalSpy settled(&thread, &ThreadView::settled);
        QSignalSpy visible(&thread, &ThreadView::visibleRowsChanged);
        thread.apply(state);
        EXPECT_TRUE(settled.wait()) << "a state settles, whatever it changed";
        EXPECT_GT(visible.count(), 0) << "and the paging watch hears of it";
        // A dataChanged signal names its first and last row, both included: rows 3 to 5 count as 5
        // - 3 + 1 = 3. A row signalled twice counts twice.
        int rows = 0;
        for (const QList<QVariant>& signal : changed)
            rows += signal.at(1).toModelIndex().row() - signal.at(0).toModelIndex().row() + 1;
        return rows;
    }

    ThreadView thread;
};

TEST_F(ThreadRowsTest, RowsShowTheStatesOwnMessagesAndTakeEachNewOne) {
    struct Step {
        const char* name;
        std::function<ChatState(const ChatState&)> next;
        // What apply() must return. Only rows changed in place count, so steps that add or reorder
        // rows expect 0.
        int changedRows;
    };
    const Step steps[] = {
        {"the newest page", [](const ChatState&) { return stateWith(messagesFrom(31, 60)); }, 0},
        {"an older page above",
         [](const ChatState& s) {
             ChatState next = s;
             auto messages = messagesFrom(1, 30);
             for (const auto& message : s.selectedConversationMessages) messages.push_back(message);
             next.selectedConversationMessages = messages;
             return next;
         },
         0},
        {"only a flag",
         [](const ChatState& s) {
             ChatState next = s;
             next.loadingMoreMessages = !s.loadingMoreMessages;
             return next;
         },
         0},
        {"one message edited",
         [](const ChatState& s) {
             ChatState next = s;
             // With the older page in front, index 40 holds message 41.
             auto edited = s.selectedConversationMessages[40];
             edited.content = "line 41, edited";
             next.selectedConversationMessages.set(40, edited);
             return next;
         },
         1},
        {"an equal thread, every message a new object",
         [](const ChatState& s) {
             ChatState next = s;
             // The round trip through a vector makes equal messages at new addresses. No row may
             // be signalled as changed, yet the address check below still demands that the rows
             // point to the new objects.
             next.selectedConversationMessages =
                 SharedList<GetChatMessagesItem>(s.selectedConversationMessages.toVector());
             return next;
         },
         0},
        {"a newer message below",
         [](const ChatState& s) {
             ChatState next = s;
             next.selectedConversationMessages.push_back(textMessage(61, "newest", true));
             return next;
         },
         0},
        {"two rows swapped (the whole diff)",
         [](const ChatState& s) {
             ChatState next = s;
             auto messages = s.selectedConversationMessages.toVector();
             std::swap(messages[10], messages[11]);
             next.selectedConversationMessages = messages;
             return next;
         },
         0},
    };
    ChatState state;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        state = step.next(state);
        EXPECT_EQ(apply(state), step.changedRows);
        const ThreadModel& model = thread.threadModel();
        const auto& messages = state.selectedConversationMessages;
        const std::vector<ThreadRow> rebuilt = threadRows(state);
        // The counts must match before the loop, which uses the model's row numbers as indexes
        // into both lists.
        ASSERT_EQ(model.rowCount(), int(rebuilt.size()));
        for (int row = 0; row < model.rowCount(); ++row) {
            EXPECT_TRUE(model.row(row) == rebuilt[std::size_t(row)]) << "row " << row << " as a rebuild";
            // Addresses are compared, not values, since an equal copy would pass a comparison by
            // value. Each message has one row here, so the row number is also the message's index.
            ASSERT_EQ(&*model.row(row).message, &messages[std::size_t(row)]) << "row " << row;
        }
    }
}

// Each state that changes rows leaves them placed end to end, each at the height a fresh layout gives it, and
// the lowest visible row where it was, whether a changed row kept its height or not.
TEST_F(ThreadRowsTest, ChangedRowsArePlacedAtTheirNewHeights) {
    // 60 times 11 characters, 660 in all, far more than one line of a view 700 pixels wide holds.
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "many words ";
    const auto edited = [](std::size_t at, std::string content) {
        // Index and text are captured by value because the step runs long after edited() has
        // returned.
        return [at, content](const ChatState& s) {
            ChatState next = s;
            auto message = s.selectedConversationMessages[at];
            message.content = content;
            next.selectedConversationMessages.set(at, message);
            return next;
        };
    };
    // With a message it is inserted before the index; without one, the message at that index is
    // removed.
    const auto spliced = [](std::size_t at, std::optional<GetChatMessagesItem> added) {
        return [at, added](const ChatState& s) {
            ChatState next = s;
            auto messages = s.selectedConversationMessages.toVector();
            if (added)
                messages.insert(messages.begin() + std::ptrdiff_t(at), *added);
            else
                messages.erase(messages.begin() + std::ptrdiff_t(at));
            next.selectedConversationMessages = messages;
            return next;
        };
    };
    struct Step {
        const char* name;
        std::function<ChatState(const ChatState&)> next;
        // The number of rows after the step: one fewer once a row goes, and 60 again when another
        // comes.
        int rows;
    };
    // Indexes count in the list as the earlier steps left it. Removing index 20 shifts later
    // messages up by one and inserting at 30 shifts those behind it back, so index 42 holds
    // message 43 again in the last step. In the step that shrinks three rows, the innermost edit
    // runs first.
    const Step steps[] = {
        {"a row far above keeps its height", edited(5, "line 6, too"), 60},
        {"it grows to many lines", edited(5, longText), 60},
        {"a row on screen above the lowest grows", edited(40, longText), 60},
        {"a row below the screen grows", edited(55, longText), 60},
        {"they shrink back",
         [&](const ChatState& s) { return edited(55, "c")(edited(40, "b")(edited(5, "a")(s))); }, 60},
        {"a row goes", spliced(20, std::nullopt), 59},
        {"a row comes", spliced(30, textMessage(100, longText)), 60},
        {"a row on screen is edited, its height kept", edited(42, "line 43, edited"), 60},
    };
    ChatState state = stateWith(messagesFrom(1, 60));
    apply(state);
    thread.scrollToRow(45, false);  // the lowest visible row has rows above and below it
    const ThreadModel& model = thread.threadModel();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The row under the last pixel line of the viewport, halfway across; it may reach below
        // the edge.
        const QModelIndex lowest = thread.indexAt(QPoint(350, thread.viewport()->height() - 1));
        ASSERT_TRUE(lowest.isValid());
        // The row is remembered by key because its number can change: a row at 45 is at 44 once
        // the one at 20 is gone.
        const QString anchorKey = model.row(lowest.row()).key;
        const int anchorBottom = thread.visualRect(lowest).bottom();
        state = step.next(state);
        apply(state);
        ASSERT_EQ(model.rowCount(), step.rows);
        // A new set of layouts for each step has no heights left over from earlier states. It
        // needs the view's own environment for its heights to be comparable.
        ThreadLayouts fresh;
        fresh.setEnvironment(thread.layouts().environment());
        for (int row = 0; row < model.rowCount(); ++row) {
            const QRect place = thread.visualRect(model.index(row));
            const ThreadRow& shown = model.row(row);
            EXPECT_EQ(place.height(),
                      fresh.height(shown, model.state(), thread.viewState(shown.key), thread.width()).pixels)
                << "row " << row;
            if (row > 0) {
                // QRect::bottom() is the last pixel inside: a row at 100 with height 40 ends at
                // 139, and the next must start at 140. Neither a gap nor an overlap passes.
                EXPECT_EQ(place.top(), thread.visualRect(model.index(row - 1)).bottom() + 1) << "row " << row;
            }
        }
        EXPECT_EQ(thread.visualRect(model.index(model.rowOf(anchorKey))).bottom(), anchorBottom)
            << "the lowest visible row stays where it was";
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
