// A jump in a real list on screen: rows of mixed heights, the scroll animation and the highlight.
#include "chat/screens/jump/jump_highlights.h"
#include "chat/screens/jump/jump_scroll.h"
#include "chat/screens/jump/tests/jump_fixture.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QListView>
#include <QtWidgets/QScrollBar>

namespace tandrell::chat::screens::testkit {
namespace {

// The thread as a list: oldest at the top, rows of three heights, kept in step with the chat engine.
class ListThread : public QListView {
public:
    // The list starts from the state it is given and follows later ones through `listener_`, which
    // is declared last and so is destroyed first: no state change can reach a model that is
    // already gone.
    ListThread(ChatCubit& chat, const JumpOptions& options)
        : chat_(chat), scroller_(chat), highlights_(options.highlight, this), options_(options) {
        setModel(&model_);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        resize(400, 600);
        listener_ = chat.listen([this](const ChatState& state) { rebuild(state); });
        rebuild(chat.state());
    }

    // Rows are 40, 90 or 160 px high by id.
    static int rowHeight(std::int64_t id) {
        // Picked by the remainder of the id, so a row keeps its height through every rebuild: id 7
        // gives 7 % 3 = 1, so 90 px. The id must not be negative, as the remainder is used as an
        // index.
        constexpr int kHeights[] = {40, 90, 160};
        return kHeights[id % 3];
    }

    QRect rowRect(std::int64_t id) const { return visualRect(indexOf(id)); }
    JumpHighlights& highlights() { return highlights_; }
    ThreadScroller& scroller() { return adapter_; }

private:
    // Goes through the rows one by one and compares the id that `rebuild` stored under
    // `Qt::UserRole`. The invalid index for an unknown id is what makes `isLoaded` answer false.
    QModelIndex indexOf(std::int64_t id) const {
        for (int row = 0; row < model_.rowCount(); ++row) {
            if (model_.item(row)->data(Qt::UserRole).toLongLong() == id) {
                return model_.index(row, 0);
            }
        }
        return {};
    }
    void rebuild(const ChatState& state) {
        const std::size_t rows = state.selectedConversationMessages.size();
        // Compares row counts alone, so a state change that adds no message, such as the loading
        // flag, keeps the rows and the scroll position as they are.
        if (static_cast<int>(rows) == model_.rowCount()) {
            return;
        }
        model_.clear();
        for (const GetChatMessagesItem& message : state.selectedConversationMessages) {
            const std::int64_t id = parseMessageId(message.id.json()).value_or(0);
            auto* item = new QStandardItem(QString::fromStdString(message.content));
            item->setData(static_cast<qlonglong>(id), Qt::UserRole);
            item->setSizeHint(QSize(380, rowHeight(id)));
            model_.appendRow(item);
        }
        // The view would otherwise put its layout off until later. Laying out now lets a scroll
        // that follows at once read true row rectangles and scroll bar limits.
        doItemsLayout();
    }

    // The list's ThreadScroller: pages through the engine, scrolls with the jump's placement and curve.
    class Adapter : public ThreadScroller {
    public:
        explicit Adapter(ListThread& list) : list_(list) {}
        bool isLoaded(std::int64_t id) const override { return list_.indexOf(id).isValid(); }
        // Paging goes through the plain `PagingScroller`; its own scroll and flash records stay
        // unused here, because this adapter moves the real list.
        QCoro::Task<bool> loadOlderPage() override { return list_.scroller_.loadOlderPage(); }
        void scrollToMessage(std::int64_t id) override {
            QScrollBar* bar = list_.verticalScrollBar();
            // `rowRect` is relative to the viewport, so the current bar value goes in with it to
            // give an absolute target.
            const int target = jumpScrollValue(list_.rowRect(id), list_.viewport()->height(), bar->value(),
                                               bar->minimum(), bar->maximum(), list_.options_.alignment);
            animateJumpScroll(bar, target, list_.options_.scrollDuration);
        }
        void flashMessage(std::int64_t id) override { list_.highlights_.flash(id); }

    private:
        ListThread& list_;
    };

    ChatCubit& chat_;
    PagingScroller scroller_;
    QStandardItemModel model_;
    JumpHighlights highlights_;
    JumpOptions options_;
    Adapter adapter_{*this};
    platform::state::Subscription listener_;
};

class JumpViewTest : public JumpFixture {
protected:
    // The window has to be on screen before the list goes to the bottom, because the viewport
    // height decides where that is. `openNewest` comes first: it creates the chat, and also a
    // `jump` on the recording scroller, which is not the `listJump` used here.
    void showThread(int conversationId, JumpOptions options) {
        openNewest(conversationId);
        list = std::make_unique<ListThread>(*chat, options);
        list->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        list->scrollToBottom();
        listJump = std::make_unique<MessageJump>(*chat, list->scroller(), options);
    }
    // The jump refers to the list's adapter and both refer to the chat, so they go in that order
    // before the fixture is torn down.
    void TearDown() override {
        listJump.reset();
        list.reset();
        JumpFixture::TearDown();
    }

    std::unique_ptr<ListThread> list;
    std::unique_ptr<MessageJump> listJump;
};

TEST_F(JumpViewTest, TheQuotedRowEndsFullyInViewATenthAboveTheBottomAndFlashesForItsTime) {
    const int id = history(400);
    JumpOptions options;  // the real pace: 350 ms of scrolling and 1100 ms of highlight
    options.pagePause = 1ms;
    showThread(id, options);
    // The newest page holds indexes 370 to 399, and older pages of 30 follow: 340 to 369, then 310
    // to 339.
    const std::int64_t target = messages[id][320];  // two pages older than the oldest loaded
    ASSERT_FALSE(list->scroller().isLoaded(target));

    QElapsedTimer highlighted;
    qint64 litFor = -1;
    // The signal comes both when a row lights up and when it goes dark; `contains` tells the two
    // apart. The first starts the clock, the second stores the time, and -1 means the row has not
    // gone dark yet.
    QObject::connect(&list->highlights(), &JumpHighlights::changed, list.get(), [&](std::int64_t changed) {
        if (changed != target) {
            return;
        }
        if (list->highlights().contains(target)) {
            highlighted.start();
        } else {
            litFor = highlighted.elapsed();
        }
    });
    run(listJump->handleReplyReferenceTap(target));
    // The jump ends while the row is still lit: it starts the flash and does not wait for it to
    // end.
    ASSERT_TRUE(list->highlights().contains(target));
    // The flash starts when the scroll's time is up; its last frame may still be on its way.
    ASSERT_TRUE(waitUntil([&] { return list->findChild<QVariantAnimation*>() == nullptr; }));
    const QRect row = list->rowRect(target);
    const int viewport = list->viewport()->height();
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), viewport);
    // `QRect::bottom()` is one less than y plus height, so the edge is computed by hand. In a 500
    // px viewport it belongs at 450; two pixels are left for rounding.
    EXPECT_NEAR(row.y() + row.height(), viewport * 0.9, 2.0);
    ASSERT_TRUE(waitUntil([&] { return litFor >= 0; }));
    EXPECT_GE(litFor, 1100 - 5);  // timers may fire a few ms early, never much
}

TEST_F(JumpViewTest, RowsOfEveryHeightLandInPlace) {
    const int id = history(120);
    JumpOptions options;
    options.pagePause = 1ms;
    options.scrollDuration = 30ms;
    options.highlight = 10ms;
    showThread(id, options);
    // This first jump also loads every page, so the ones below only scroll.
    run(listJump->handleReplyReferenceTap(messages[id][0]));  // the whole history, so no row is at an end
    // The targets lie both above and below the current position, and 60 to 62 are neighbours that
    // cover the three heights when ids run on without gaps. Index 115 has four rows beneath it, at
    // least 160 px, enough to leave a tenth of the viewport free.
    for (int index : {115, 60, 61, 62, 100}) {
        SCOPED_TRACE(index);
        const std::int64_t target = messages[id][index];
        run(listJump->handleReplyReferenceTap(target));
        ASSERT_TRUE(waitUntil([&] { return list->findChild<QVariantAnimation*>() == nullptr; }));
        const QRect row = list->rowRect(target);
        EXPECT_NEAR(row.y() + row.height(), list->viewport()->height() * 0.9, 2.0);
    }
}

TEST_F(JumpViewTest, AConversationSwitchMidJumpEndsItWithoutTouchingTheGoneView) {
    const int id = history(400);
    const int other = history(5, QStringLiteral("Other"));
    JumpOptions options;
    options.pagePause = 1ms;
    showThread(id, options);
    // Brings the other conversation into the state, where `conversations.at(other)` looks it up
    // below.
    run(chat->updateConversation(other));
    hold("/getChatMessages");
    bool ended = false;
    // The captures live in the lambda object and not in the coroutine's frame, so `tap` has to
    // stay a named local until the task has finished.
    auto tap = [&]() -> QCoro::Task<void> {
        co_await listJump->handleReplyReferenceTap(messages[id][10]);
        ended = true;
    };
    auto jumping = tap();
    ASSERT_TRUE(waitUntil([&] { return server.heldCount(QStringLiteral("/getChatMessages")) == 1; }));
    // The host deletes the view of the old conversation and opens the other one.
    MessageJump* gone = listJump.release();
    // The jump's coroutine is suspended on the held reply at this point. Once resumed it may use
    // neither the jump nor the scroller, which goes with the list on the next line.
    delete gone;
    list.reset();
    chat->selectConversation(chat->state().conversations.at(other));
    server.releaseHeld(QStringLiteral("/getChatMessages"));
    run(std::move(jumping));
    // The outer coroutine was resumed, so the jump really returned instead of staying suspended,
    // and it cleared its flag although its object was gone.
    EXPECT_TRUE(ended);
    EXPECT_FALSE(chat->state().loadingMoreMessages);
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
