// Voice notes placed in the painted thread, against the API double's files, driven by real mouse events:
// play, pause and seek on the player over the tile, one fetch per address, players kept across scrolling.
#include "chat/screens/voice/thread_voice_notes.h"

#include "chat/screens/bubble/tests/bubble_fixture.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/voice/tests/scripted_voice_player.h"
#include "chat/screens/voice/voice_note_cache.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/api_server/api_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWheelEvent>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace tandrell::chat::screens {
namespace {

using namespace testkit;
using tandrell::testkit::ApiServer;
using tandrell::testkit::MediaFiles;
using tandrell::testkit::waitUntil;

// 17 bytes repeated 64 times make 1,088 bytes, recognisable when the file handed to the player is
// read back.
const QByteArray kNoteBytes = QByteArray("voice note bytes ").repeated(64);
constexpr VoiceNoteTimings kShortTimings{.playableWait = 2'000ms, .settle = 1ms, .retry = 5ms};

// Builds on an empty text message and gives it a single attachment, so the note is at media index
// 0, the index the tests pass to find(). Messages with different ids may share one address.
GetChatMessagesItem voiceNote(std::int64_t id, const QString& url, bool own = false) {
    auto message = textMessage(id, "", own);
    message.messageType = "media";
    auto note = media("audio", "note.m4a");
    note.url = url.toStdString();
    message.media = std::vector{note};
    return message;
}

// The centre of the slider's handle at its current value.
QPoint handleCentre(const QSlider& slider) {
    const int length = slider.style()->pixelMetric(QStyle::PM_SliderLength, nullptr, &slider);
    // The handle's left edge travels over the width less the handle's own length. With a width of
    // 200, a handle of 20 and a value halfway, the edge is at 90 and the centre at 100. In a
    // right-to-left layout the position is counted from the other end.
    const int at = QStyle::sliderPositionFromValue(slider.minimum(), slider.maximum(), slider.value(),
                                                   slider.width() - length, slider.isRightToLeft());
    return {at + length / 2, slider.height() / 2};
}

// Joins the real thread view, fetcher and cache to the API double and scripts only the audio. The
// players made in one test share one script, so its counters add up over the notes.
class ThreadVoiceNotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server.start(), 0);
        ASSERT_TRUE(folder.isValid());
        server.media().put(QStringLiteral("note.m4a"), {kNoteBytes, "audio/mp4"});
        root.resize(900, 700);
        thread = new ThreadView(&root);
        thread->resize(root.size());
        thread->setEnvironment(environment());
        VoiceNoteBubbleServices services;
        services.cache = &cache;
        services.makePlayer = [this] {
            return std::make_unique<ScriptedPlayer>(script);
        };
        services.timings = kShortTimings;
        voices = new ThreadVoiceNotes(
            *thread, [] { return kMe; }, services);
        thread->setTilePainter(&ThreadVoiceNotes::paint);
        ThreadGestureHooks hooks;
        // Counts the taps that reach the thread's own attachment handling, so a test can show that
        // a click on a player did not pass through to the tile below.
        hooks.openAttachment = [this](const GetChatMessagesItem&, int) {
            ++attachmentTaps;
        };
        thread->setHooks(hooks);
    }
    QString noteUrl() const { return server.baseUrl() + MediaFiles::path(QStringLiteral("note.m4a")); }
    int noteRequests() const {
        return int(server.requestsTo(MediaFiles::path(QStringLiteral("note.m4a"))).size());
    }
    // Applies the state and waits until the thread has settled, so that rows and tiles can be
    // measured afterwards. A failed assertion leaves only this helper, not the calling test.
    void show(const ChatState& state) {
        // The spy has to exist before apply(), because the signal may come during that call.
        QSignalSpy settled(thread, &ThreadView::settled);
        thread->apply(state);
        root.show();
        // wait() looks only for a further signal, so one that has already arrived is checked
        // first.
        ASSERT_TRUE(settled.count() > 0 || settled.wait());
    }
    // The tile's box in viewport coordinates.
    QRect tileBox(const GetChatMessagesItem& message) {
        // Tile rectangles are in the bubble's unscaled coordinates. They are scaled, moved by the
        // bubble's origin and then by the row's place in the viewport: an origin of 20, a tile top
        // of 4 and a scale of 1.5 give 26, and a row at 300 puts the tile at 326. Fractions are
        // rounded outwards to whole pixels.
        const ThreadModel& model = thread->threadModel();
        const int row = model.rowOf(threadRowKey(message));
        const BubbleLayout* layout = thread->layouts().layout(
            model.row(row), model.state(), thread->viewState(model.row(row).key), thread->width());
        const BubbleTile& tile = layout->tiles.at(0);
        const QRectF box(layout->origin + tile.rect.topLeft() * layout->scale,
                         tile.rect.size() * layout->scale);
        return box.translated(thread->visualRect(model.index(row)).topLeft()).toAlignedRect();
    }
    // Players appear some time after the layout, so each poll looks the player up anew. The result
    // is null when none became visible in time, which callers must check.
    VoiceNoteBubble* shownPlayer(const GetChatMessagesItem& message) {
        VoiceNoteBubble* player = nullptr;
        const bool shown = waitUntil([&] {
            player = voices->find(message, 0);
            return player && player->isVisible();
        });
        return shown ? player : nullptr;
    }

    // The order of these members matters: the folder must exist before the fetcher and cache are
    // given paths in it, and the cache is built on the fetcher. Destruction runs backwards, so
    // root deletes the thread while the script, cache and server are still alive.
    ApiServer server;
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher{folder.filePath(QStringLiteral("media"))};
    VoiceNoteCache cache{fetcher, folder.path()};
    ScriptedPlayer::Script script;
    QWidget root;
    ThreadView* thread = nullptr;
    ThreadVoiceNotes* voices = nullptr;
    int attachmentTaps = 0;
};

TEST_F(ThreadVoiceNotesTest, PlaysPausesAndSeeksOverItsTileByMouse) {
    const auto note = voiceNote(2, noteUrl());
    // The same address in a message of the user's own, so one fetch has to serve two players.
    const auto again = voiceNote(3, noteUrl(), true);
    show(stateWith({textMessage(1, "Here is the recording"), note, again, textMessage(4, "Thanks")}));
    VoiceNoteBubble* player = shownPlayer(note);
    ASSERT_TRUE(player);
    ASSERT_TRUE(shownPlayer(again));
    EXPECT_EQ(player->geometry(), tileBox(note)) << "the player covers its tile";
    EXPECT_GE(player->height(), player->sizeHint().height()) << "the tile is tall enough for the player";
    // The request goes out because the note is in view; nothing has been clicked yet.
    ASSERT_TRUE(waitUntil([&] { return noteRequests() >= 1; }));

    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    // Playing starts only after the file has been obtained and opened, so the click has no
    // immediate result to check.
    ASSERT_TRUE(waitUntil([&] { return script.current && script.current->playing(); }));
    EXPECT_TRUE(player->shownPlaying());
    ASSERT_TRUE(script.opened.isLocalFile()) << "played from the cache";
    // Comparing the bytes shows that the player was given the complete note and not just some
    // local file.
    QFile played(script.opened.toLocalFile());
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    EXPECT_EQ(played.readAll(), kNoteBytes);
    EXPECT_EQ(noteRequests(), 1) << "two notes of one address, one fetch";

    // 1,500 of 3,000 ms is a progress of 0.5, while the text drops the half second and reads
    // 00:01.
    script.current->moveTo(1'500ms);
    EXPECT_DOUBLE_EQ(player->progress(), 0.5);
    EXPECT_EQ(player->positionText(), QStringLiteral("00:01"));
    EXPECT_EQ(player->durationText(), QStringLiteral("00:03"));

    QSlider* slider = player->slider();
    ASSERT_TRUE(slider->isEnabled());
    // The press has to hit the handle to begin a drag. Moving right by a quarter of the width adds
    // at least a quarter of the range, so from 1,500 ms of 3,000 the value comes to about 2,250 ms
    // or a little more.
    const QPoint from = handleCentre(*slider);
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    QTest::mouseMove(slider, from + QPoint(slider->width() / 4, 0));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, from + QPoint(slider->width() / 4, 0));
    ASSERT_FALSE(script.seeks.empty()) << "the release seeks";
    EXPECT_GT(script.seeks.back(), 1'500ms);
    // The slider's values are milliseconds, so the position sought must equal the value it was
    // released at.
    EXPECT_EQ(script.seeks.back(), std::chrono::milliseconds(slider->value()));

    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    EXPECT_FALSE(player->shownPlaying());
    EXPECT_GE(script.pauses, 1);
    EXPECT_EQ(attachmentTaps, 0) << "the player's taps stay in the player";
}

TEST_F(ThreadVoiceNotesTest, PlayersAreMadeOnSightKeptAcrossScrollsAndGoWithTheirMessage) {
    const auto note = voiceNote(1, noteUrl());
    std::vector<GetChatMessagesItem> messages{note};
    // Sixty lines would need rows under 12 px to fit the 700 px window, so the note in the first
    // row starts out of sight.
    constexpr int kFiller = 60;
    for (int i = 0; i < kFiller; ++i) messages.push_back(textMessage(100 + i, "line " + std::to_string(i)));
    show(stateWith(messages));
    // The thread opens at its end, and neither a player nor a request may exist for the note
    // above.
    EXPECT_EQ(voices->find(note, 0), nullptr) << "no player for a row never shown";
    EXPECT_EQ(noteRequests(), 0);

    thread->scrollToRow(0, false);
    VoiceNoteBubble* player = shownPlayer(note);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->geometry(), tileBox(note));
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return script.current && script.current->playing(); }));

    // The wheel over the slider scrolls the thread; the note keeps its place in the recording.
    const int before = thread->verticalScrollBar()->value();
    const int value = player->slider()->value();
    const QPointF at = player->slider()->rect().center();
    // An angle of -120 is one notch downwards. It is sent straight to the slider, since a plain
    // QSlider would use it to change its own value.
    QWheelEvent wheel(at, player->slider()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(player->slider(), &wheel);
    EXPECT_GT(thread->verticalScrollBar()->value(), before);
    EXPECT_EQ(player->slider()->value(), value);

    thread->scrollToBottom(false);
    // Reading the pointer is valid here only because a player that is playing is kept after its
    // row leaves the view.
    ASSERT_TRUE(waitUntil([&] { return !player->isVisible(); }));
    EXPECT_TRUE(player->shownPlaying()) << "scrolled away, still playing";
    thread->scrollToRow(0, false);
    // Comparing pointers tells a kept player from a new one that merely looks alike.
    EXPECT_EQ(shownPlayer(note), player) << "the same player comes back";
    EXPECT_EQ(player->geometry(), tileBox(note));

    // Removing the message, unlike scrolling away from it, ends the player, so the pointer must
    // not be used after this.
    messages.erase(messages.begin());
    show(stateWith(messages));
    ASSERT_TRUE(waitUntil([&] { return voices->size() == 0; }));
    EXPECT_EQ(noteRequests(), 1);
}

// A long thread scrolled through from the bottom to the top: idle players that went off screen go once more
// of them than are kept lie behind, while the one that played stays for when its row comes back.
TEST_F(ThreadVoiceNotesTest, ScrollingThroughManyNotesKeepsFewIdlePlayersAndThePlayedOne) {
    constexpr int kNotes = 60;
    std::vector<GetChatMessagesItem> messages;
    for (int i = 0; i < kNotes; ++i) {
        messages.push_back(voiceNote(1 + i, noteUrl()));
        messages.push_back(textMessage(1000 + i, "between " + std::to_string(i)));
    }
    // Notes are at the even places and texts at the odd ones, so the last of 60 notes is at 2 * 59
    // = 118. It is near the bottom, where the scroll through the thread begins.
    const GetChatMessagesItem played = messages[std::size_t(2 * (kNotes - 1))];
    show(stateWith(messages));
    thread->scrollToBottom(false);
    VoiceNoteBubble* player = shownPlayer(played);
    ASSERT_TRUE(player);
    QTest::mouseClick(player->playButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return script.current && script.current->playing(); }));

    // The highest number seen at any stop is kept as well, because the final count would not show
    // players that piled up and were cleared late.
    std::size_t most = 0;
    for (int row = thread->threadModel().rowCount() - 1; row >= 0; row -= 3) {
        thread->scrollToRow(row, false);
        most = std::max(most, voices->size());
    }
    // Notes in view need their players, so they are counted first and allowed for in the limit.
    int shown = 0;
    for (int i = 0; i < kNotes; ++i) {
        const VoiceNoteBubble* note = voices->find(messages[std::size_t(2 * i)], 0);
        shown += note && note->isVisible() ? 1 : 0;
    }
    EXPECT_GT(shown, 0);
    // The limit is the idle players kept, those in view and one more for the played note. With
    // four in view that is the idle allowance plus five.
    EXPECT_LE(voices->size(), kKeptIdleVoicePlayers + std::size_t(shown) + 1);
    EXPECT_LT(most, std::size_t(kNotes)) << "never one for each note passed";
    EXPECT_EQ(voices->find(played, 0), player) << "the played one stays";

    thread->scrollToBottom(false);
    EXPECT_EQ(shownPlayer(played), player);
    EXPECT_TRUE(player->shownPlaying());
    EXPECT_EQ(player->geometry(), tileBox(played));
    // Sixty notes of one address still cost a single request.
    EXPECT_EQ(noteRequests(), 1);
}

// The thread changes around a shown note in the ways pages and sends change it: the same player stays over
// its tile, wherever the row moved to.
TEST_F(ThreadVoiceNotesTest, APlayerStaysOverItsTileAsTheThreadChangesAroundIt) {
    const auto note = voiceNote(1, noteUrl());
    // Places 0 to 29 hold the older lines, 30 the note and 31 to 33 the newer lines. The changes
    // below rely on these numbers.
    std::vector<GetChatMessagesItem> base;
    for (int i = 0; i < 30; ++i) base.push_back(textMessage(100 + i, "older " + std::to_string(i)));
    base.push_back(note);
    for (int i = 0; i < 3; ++i) base.push_back(textMessage(200 + i, "newer " + std::to_string(i)));
    using Change = std::function<void(std::vector<GetChatMessagesItem>&)>;
    // Each change works on a fresh copy of the base list, so its indexes do not depend on the
    // changes before it.
    const std::pair<const char*, Change> changes[] = {
        {"an older page above",
         [](auto& m) {
             // Inserting at the front one by one leaves the last insertion on top and moves the
             // note from place 30 to 60.
             for (int i = 0; i < 30; ++i)
                 m.insert(m.begin(), textMessage(300 + i, "oldest " + std::to_string(i)));
         }},
        {"a run above went",
         [](auto& m) {
             // Ten lines fewer above move the note to place 20.
             m.erase(m.begin(), m.begin() + 10);
         }},
        {"the message just above went",
         [](auto& m) {
             // Place 29 is the direct neighbour above the note, which itself moves up to take that
             // place.
             m.erase(m.begin() + 29);
         }},
        {"a newer message below",
         [](auto& m) {
             m.push_back(textMessage(400, "newest"));
         }},
        {"a newer message below, edited",
         [](auto& m) {
             // The number and order of messages stay the same; only the text of the last one
             // differs.
             m.back().content = "newer, edited";
         }},
        {"two rows above swapped",
         [](auto& m) {
             // The note keeps place 30 and the count is unchanged, so only the order of the rows
             // above it tells the two states apart.
             std::swap(m[27], m[28]);
         }},
    };
    show(stateWith(base));
    thread->scrollToRow(30, false);
    VoiceNoteBubble* player = shownPlayer(note);
    ASSERT_TRUE(player);
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        std::vector<GetChatMessagesItem> messages = base;
        change(messages);
        show(stateWith(messages));
        // The row is looked up again, because most changes have moved the note and the old number
        // would scroll elsewhere.
        thread->scrollToRow(thread->threadModel().rowOf(threadRowKey(note)), false);
        // The tile is measured anew at each poll, so the player is compared with where the tile is
        // at that moment.
        EXPECT_TRUE(waitUntil([&] { return player->isVisible() && player->geometry() == tileBox(note); }))
            << "over its tile";
        EXPECT_EQ(voices->find(note, 0), player) << "the same player";
        // Going back to the base list undoes the change as well, and the same player has to
        // survive that step before the next change is tried.
        show(stateWith(base));
    }
    EXPECT_EQ(noteRequests(), 1);
}

// A full-window screen over the thread hides it; a scroll or layout meanwhile hides the players, and
// they come back with the thread.
TEST_F(ThreadVoiceNotesTest, PlayersComeBackWhenTheThreadIsShownAgain) {
    const auto note = voiceNote(1, noteUrl());
    std::vector<GetChatMessagesItem> messages{note};
    constexpr int kFiller = 60;
    for (int i = 0; i < kFiller; ++i) messages.push_back(textMessage(100 + i, "line " + std::to_string(i)));
    show(stateWith(messages));
    thread->scrollToRow(0, false);
    VoiceNoteBubble* player = shownPlayer(note);
    ASSERT_TRUE(player);

    thread->hide();
    QScrollBar* bar = thread->verticalScrollBar();
    // A scroll bar reports nothing when its value stays the same, so it is moved by one. The
    // direction keeps it in range: from the minimum it goes up by 1, from anywhere else down by 1.
    bar->setValue(bar->value() + (bar->value() > bar->minimum() ? -1 : 1));
    // isVisible() would be false under any hidden thread. Asking relative to the viewport shows
    // whether the player itself was hidden.
    EXPECT_FALSE(player->isVisibleTo(thread->viewport())) << "placed while the thread was hidden";
    thread->show();
    EXPECT_EQ(shownPlayer(note), player) << "back over its tile";
    EXPECT_EQ(player->geometry(), tileBox(note));
}

// The players outlive their rows, so a theme change must reach them: black times on a dark bubble vanish.
TEST_F(ThreadVoiceNotesTest, KeptPlayersTakeTheNewThemesTextColour) {
    const auto theirs = voiceNote(2, noteUrl());
    const auto mine = voiceNote(3, noteUrl(), true);
    show(stateWith({theirs, mine}));
    // Asks for the row's layout on each call, so after a theme change it gives the colour the
    // bubble is now painted with.
    const auto rowTextColor = [&](const GetChatMessagesItem& message) {
        const ThreadModel& model = thread->threadModel();
        const int row = model.rowOf(threadRowKey(message));
        return thread->layouts()
            .layout(model.row(row), model.state(), thread->viewState(model.row(row).key), thread->width())
            ->textColor;
    };
    // Both sides of the conversation are checked, as their bubbles may use different text colours.
    for (const auto& message : {theirs, mine}) {
        VoiceNoteBubble* player = shownPlayer(message);
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->textColor(), rowTextColor(message));
    }
    // Taken before the switch, as the colour that neither message may have afterwards.
    const QColor lightText = rowTextColor(theirs);
    thread->setEnvironment(environment(true));
    for (const auto& message : {theirs, mine}) {
        // Makes sure the theme really changed the text colour; otherwise a player left with its
        // old colour would pass the next check.
        ASSERT_NE(rowTextColor(message), lightText);
        EXPECT_TRUE(
            waitUntil([&] { return voices->find(message, 0)->textColor() == rowTextColor(message); }));
    }
}

// Photographs one playing and one idle note in each scene. No server is needed, because the
// messages name local files.
TEST(ThreadVoiceNoteScreenshots, NotesIdleAndPlayingInTheThread) {
    shell::FallbackTranslations::preload();
    for (const shell::testkit::Scene scene :
         {shell::testkit::Scene{false, false}, shell::testkit::Scene{true, false},
          shell::testkit::Scene{false, true}}) {
        ScriptedPlayer::Script script;
        // With the position later set to 7,000 ms, the playing note is shown exactly halfway.
        script.duration = 14'000ms;
        QTemporaryDir folder;
        platform::ui::MediaFetcher fetcher{folder.path()};
        VoiceNoteCache cache{fetcher, folder.path()};
        ThreadView* thread = nullptr;
        auto* root = shell::testkit::sceneRoot(scene,
                                               [&](QWidget* context) {
                                                   thread = new ThreadView(context);
                                                   return thread;
                                               },
                                               {900, 520});
        VoiceNoteBubbleServices services;
        services.cache = &cache;
        services.makePlayer = [&script] {
            return std::make_unique<ScriptedPlayer>(script);
        };
        services.timings = kShortTimings;
        auto* voices = new ThreadVoiceNotes(
            *thread, [] { return kMe; }, services);
        thread->setTilePainter(&ThreadVoiceNotes::paint);
        // A set backdrop time, and the fixed locale and clock below, keep the picture from
        // depending on the machine or the moment of the run.
        thread->setBackdropTime(0.1);
        auto env = ThreadView::environmentFor(thread, kMe);
        env.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        env.now = localTime(2024, 5, 10, 12, 0);
        thread->setEnvironment(env);
        // The address is empty and the local path names no real file. That is enough here, since
        // the scripted player accepts any source without reading it.
        auto theirs = voiceNote(2, QString());
        (*theirs.media)[0].localPath = "/nonexistent/theirs.m4a";
        auto mine = voiceNote(3, QString(), true);
        (*mine.media)[0].localPath = "/nonexistent/mine.m4a";
        thread->apply(stateWith({textMessage(1, "Could you send me a voice note?", true), theirs, mine,
                                 textMessage(4, "Got it, listening now.", true)}));
        root->show();
        VoiceNoteBubble* playing = nullptr;
        // The note to be played must be visible for the picture, while for the other it is enough
        // that its player exists.
        ASSERT_TRUE(waitUntil([&] {
            playing = voices->find(theirs, 0);
            return playing && playing->isVisible() && voices->find(mine, 0);
        }));
        playing->playButton()->click();
        ASSERT_TRUE(waitUntil([&] { return script.current && script.current->playing(); }));
        script.current->moveTo(7'000ms);
        EXPECT_EQ(playing->positionText(), QStringLiteral("00:07"));
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("chat_thread_voice_notes_") + scene.suffix());
        EXPECT_FALSE(QImage(path).isNull());
        // The scene is deleted by hand at the end of each round, while the script, cache and
        // fetcher its players use are still in scope.
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
