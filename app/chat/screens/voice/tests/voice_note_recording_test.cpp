/*
 * Records voice notes with the real recorder, fed by a private sound server, and checks what
 * becomes of each one: sent, deleted or refused, and with which notice. The fixture passes its
 * services as callbacks that write into its own lists and counters, which the tests read once the
 * start or stop they waited for is done. Length is counted in short timer ticks, so the limit for
 * a note that is too short is reached in a fraction of a second.
 */
#include "chat/screens/voice/voice_note_recording.h"

#include "api_harness.h"
#include "calls/call_cubit.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/ui/view_scope.h"
#include "shell/i18n/fallback_translations.h"
#include "testing/support/private_sound_server.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;

// Three ticks, the shortest note that is sent, take 120 ms at this length.
constexpr std::chrono::milliseconds kTestTick{40};

class VoiceNoteRecordingTest : public core::testkit::ApiHarness {
protected:
    // Notices are compared as the text the user sees, so the translations are loaded before the
    // first test. The sound server is started once and shared by the suite.
    static void SetUpTestSuite() {
        shell::FallbackTranslations::preload();
        sound = new tt::PrivateSoundServer;
    }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    // The order counts: the recording is built on the recorder and the view, so both have to be
    // there before it is made.
    void SetUp() override {
        ApiHarness::SetUp();
        view.show();
        recorder = std::make_unique<platform::media::VoiceRecorder>(
            platform::media::VoiceRecorderOptions{.source = sound->sourceDescription()});
        makeRecording();
    }
    void makeRecording() {
        VoiceNoteRecording::Services services;
        services.folder = folder.path();
        services.tick = kTestTick;
        services.showNotice = [this](const QString& text) {
            notices.push_back(text);
        };
        services.requestMicrophonePermission = [this] {
            ++permissionRequests;
            return true;
        };
        services.stopTyping = [this] {
            ++typingStops;
        };
        services.onVoiceNoteRecorded = [this](QString path,
                                              std::chrono::milliseconds duration) -> QCoro::Task<void> {
            // Noted before the possible throw, so a test can still see which file a failed send
            // was given.
            sent.emplace_back(path, duration);
            if (sendFailure)
                throw std::runtime_error("network down");
            // Makes the lambda a coroutine, so the exception above is kept in the task and reaches
            // the code that awaits it, not the code that makes the call.
            co_return;
        };
        recording = std::make_unique<VoiceNoteRecording>(*recorder, &view, services);
    }
    // Records for exactly `ticks` timer ticks, then sends or cancels.
    void recordTicks(int ticks, bool send) {
        tt::waitFor(recording->startRecording());
        ASSERT_TRUE(recording->isRecording());
        // The duration grows in whole ticks. The wait ends at the wanted count or beyond it, and
        // the next line then fails the test if a tick too many got in, so the cases around the
        // limit stay exact.
        ASSERT_TRUE(tt::waitUntil([&] { return recording->duration() >= ticks * kTestTick; }));
        ASSERT_EQ(recording->duration(), ticks * kTestTick);
        // The stop cancels the timer before its first wait, so no tick lands after this point.
        tt::waitFor(recording->stopRecording(send));
    }
    // Lists the notes left on disk, which shows whether a recording was deleted or kept.
    QStringList notes() const {
        return QDir(folder.path()).entryList({QStringLiteral("voice_note_*.m4a")}, QDir::Files);
    }

    static tt::PrivateSoundServer* sound;
    QWidget view;
    QTemporaryDir folder;
    std::unique_ptr<platform::media::VoiceRecorder> recorder;
    // Declared after the view, the folder and the recorder, so it is destroyed before the things
    // it works with.
    std::unique_ptr<VoiceNoteRecording> recording;
    std::vector<QString> notices;
    std::vector<std::pair<QString, std::chrono::milliseconds>> sent;
    bool sendFailure = false;
    int permissionRequests = 0;
    int typingStops = 0;
};
tt::PrivateSoundServer* VoiceNoteRecordingTest::sound = nullptr;

TEST_F(VoiceNoteRecordingTest, NotesUnderThreeTicksAreRefusedAndThreeAreSent) {
    struct Case {
        int ticks;
        bool sends;
    };
    // One and two ticks are 40 and 80 ms and are refused, while three are 120 ms and go out. The
    // refused cases come first because a sent note stays in the folder and would break their check
    // for an empty one.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.ticks);
        notices.clear();
        sent.clear();
        recordTicks(c.ticks, true);
        EXPECT_FALSE(recording->isRecording());
        EXPECT_EQ(recording->duration(), 0ms);
        if (c.sends) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].second, 3 * kTestTick);
            EXPECT_TRUE(QFileInfo(sent[0].first).size() > 0);
            EXPECT_TRUE(QFileInfo(sent[0].first).fileName().startsWith(QStringLiteral("voice_note_")));
            EXPECT_TRUE(notices.empty());
        } else {
            EXPECT_TRUE(sent.empty());
            EXPECT_EQ(notices, std::vector{QStringLiteral("Voice note is too short")});
            EXPECT_TRUE(notes().isEmpty());
        }
    }
    // This counter is not cleared between the cases, so it shows one stop of typing for each
    // recording, refused or sent.
    EXPECT_EQ(typingStops, 3);
}

TEST_F(VoiceNoteRecordingTest, CancelDeletesTheNoteWithoutANotice) {
    // Four ticks are more than the limit, so the note goes because of the cancel and not because
    // of its length.
    recordTicks(4, false);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(notes().isEmpty());
}

TEST_F(VoiceNoteRecordingTest, ACallHoldingTheMicrophoneRefusesBeforeAnyPermission) {
    calls::CallCubit cubit(repository, logger, std::make_shared<platform::state::MemoryHydratedStorage>());
    // The recording is not handed the cubit directly. It has to find it through the view, under
    // this scope name.
    platform::ui::ViewScope<calls::CallCubit*>::provide(&view, QLatin1String(kCallCubitScope), &cubit);
    struct Case {
        const char* name;
        bool ongoing;
        bool bridge;
        bool refused;
    };
    // Either sign of a call is enough to refuse: an ongoing call without a bridge, or a connected
    // bridge without call data.
    const Case cases[] = {{"ongoing call", true, false, true},
                          {"connected audio bridge", false, true, true},
                          {"no call", false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        calls::CallState state;
        if (c.ongoing)
            state.ongoingCall = calls::AppCallData{.state = "s", .uuid = "u-1"};
        state.audioBridgeConnected = c.bridge;
        cubit.emit(state);
        // The start must not run before the cubit has taken on the new state, or it would decide
        // by the state of the case before.
        ASSERT_TRUE(tt::waitUntil([&] { return cubit.state() == state; }));
        tt::waitFor(recording->startRecording());
        EXPECT_EQ(recording->isRecording(), !c.refused);
        if (c.refused) {
            EXPECT_EQ(notices, std::vector{QStringLiteral("End the call before recording a voice note")});
            // An idle recorder shows that the refusal came without leaving a capture running.
            EXPECT_EQ(recorder->state(), platform::media::VoiceRecorder::State::idle);
        } else {
            // Ends the accepted recording, so nothing is running when the cubit goes out of scope.
            tt::waitFor(recording->cancelRecording());
        }
    }
}

TEST_F(VoiceNoteRecordingTest, ASecondPressNeverRecordsOrSendsTwice) {
    auto first = recording->startRecording();
    // Both starts are made before either is waited for, as when the button is pressed twice in
    // quick succession.
    auto second = recording->startRecording();
    tt::waitFor(std::move(second));
    tt::waitFor(std::move(first));
    ASSERT_TRUE(recording->isRecording());
    ASSERT_TRUE(tt::waitUntil([&] { return recording->duration() >= 3 * kTestTick; }));
    auto send = recording->stopRecording(true);
    // The same for the stop: the second comes while the first may still be finishing the file, and
    // must not send it again.
    auto again = recording->stopRecording(true);
    tt::waitFor(std::move(again));
    tt::waitFor(std::move(send));
    EXPECT_EQ(sent.size(), 1u);
    // A second recording would have left another file here.
    EXPECT_EQ(notes().size(), 1);
}

TEST_F(VoiceNoteRecordingTest, FailuresShowTheirNotices) {
    // A view send that fails keeps the file.
    sendFailure = true;
    recordTicks(3, true);
    ASSERT_EQ(sent.size(), 1u);
    // The text of the exception from the send follows the fixed start of the notice.
    EXPECT_EQ(notices, std::vector{QStringLiteral("Failed to send voice note: network down")});
    EXPECT_TRUE(QFileInfo::exists(sent[0].first));

    // An input that cannot open.
    notices.clear();
    recorder = std::make_unique<platform::media::VoiceRecorder>(
        platform::media::VoiceRecorderOptions{.source = QStringLiteral("pulsesrc server=unix:/nonexistent")});
    makeRecording();
    // The source names a socket that does not exist, so the start has to end in a notice and leave
    // nothing recording.
    tt::waitFor(recording->startRecording());
    EXPECT_FALSE(recording->isRecording());
    EXPECT_EQ(notices, std::vector{QStringLiteral("Unable to start recording")});
}

TEST_F(VoiceNoteRecordingTest, LeavingWhileRecordingKeepsTheFileAndOldLeftoversGo) {
    const QString old = QDir(folder.path()).filePath(VoiceNoteRecording::fileName(1));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The file is closed and opened again because a buffered write that reached the disk later
    // would renew the modification time. Setting the time needs an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2), QFileDevice::FileModificationTime));
    file.close();
    tt::waitFor(recording->startRecording());
    // Starting a recording clears out old notes first, and one of two days ago counts as old.
    EXPECT_FALSE(QFileInfo::exists(old));
    // Copied now, because the recording that knows the path is destroyed before the file is
    // checked.
    const QString path = *recording->recordingPath();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/voice_note_[0-9]{13}\\.m4a$")).match(path).hasMatch());
    // Destroying the recording stands for leaving the screen. The fixture still owns the recorder,
    // which has to be idle right after this, with the file kept and nothing sent.
    recording.reset();
    EXPECT_EQ(recorder->state(), platform::media::VoiceRecorder::State::idle);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace tandrell::chat::screens
