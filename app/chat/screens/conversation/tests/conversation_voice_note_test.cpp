// Voice notes recorded in the conversation view's composer through the private sound server, sent to the
// API double, and refused while a call holds the microphone.
#include "calls/call_cubit.h"
#include "chat/screens/composer/round_icon_button.h"
#include "chat/screens/conversation/tests/conversation_composer_fixture.h"
#include "chat/screens/voice/recording_strip.h"
#include "platform/state/memory_hydrated_storage.h"
#include "platform/ui/floating_notice_host.h"
#include "platform/ui/view_scope.h"
#include "testing/support/private_sound_server.h"

#include <QtCore/QDir>
#include <QtWidgets/QToolButton>

namespace tandrell::chat::screens::testkit {
namespace {

// The view ticks its voice recording at this pace. Both recording tests wait for three of these, 3
// x 40 = 120 ms of duration, before they send or cancel.
constexpr std::chrono::milliseconds kTestTick{40};

// One sound server serves the whole suite, while each test's view is pointed at it through
// options(). The tests then drive the composer's buttons and wait on state, because recording
// starts and stops asynchronously.
class ConversationVoiceNoteTest : public ConversationComposerFixture {
protected:
    static void SetUpTestSuite() { sound = new tandrell::testkit::PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    // Starts from the base fixture's options so that its other settings stay, then redirects only
    // the sound source, the tick and the folder. The folder has to be the one notes() lists, or
    // the checks for leftover files would look in the wrong place.
    ConversationViewOptions options() override {
        ConversationViewOptions chosen = ConversationComposerFixture::options();
        chosen.recorder.source = sound->sourceDescription();
        chosen.voiceTick = kTestTick;
        chosen.voiceFolder = folder.path();
        return chosen;
    }
    QStringList notes() const {
        return QDir(folder.path()).entryList({QStringLiteral("voice_note_*.m4a")}, QDir::Files);
    }
    // Null when the page holds no strip, so callers check it before use.
    RecordingStrip* strip() { return page->findChild<RecordingStrip*>(); }

    static tandrell::testkit::PrivateSoundServer* sound;
};
tandrell::testkit::PrivateSoundServer* ConversationVoiceNoteTest::sound = nullptr;

TEST_F(ConversationVoiceNoteTest, ARecordedNoteIsSentAsOneAudioFileReplyingToTheTarget) {
    const int id = openConversation(2);
    ConversationView& view = showPage(2);
    // A copy, not a reference: the chat state changes during the send, and the message's server id
    // is still needed for the last request check.
    const auto agentMessage = chat->state().selectedConversationMessages.back();
    view.startReplyToMessage(agentMessage);
    EXPECT_EQ(composer().trailingButtons(), TrailingButtons::record);

    QTest::mouseClick(composer().recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return composer().isRecording(); }));
    ASSERT_NE(strip(), nullptr);
    EXPECT_TRUE(strip()->isVisible());
    EXPECT_FALSE(field().isVisible()) << "the strip takes the field's place";
    ASSERT_TRUE(waitUntil([&] { return view.voiceRecording()->duration() >= 3 * kTestTick; }));

    // Counted before the click, so that sendAfter() picks the request this click causes and not an
    // earlier one.
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(composer().sendVoiceNoteButton(), Qt::LeftButton);
    const RecordedRequest request = sendAfter(before);
    ASSERT_TRUE(waitUntil([&] { return !composer().isRecording(); }));
    const std::vector<QString> names = uploadedNames(request);
    // Fatal, because names[0] is read next.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("voice_note_")) &&
                names[0].endsWith(QStringLiteral(".m4a")))
        << names[0].toStdString();
    // Parts without a file name are plain form fields; only the file part has to carry bytes.
    for (const auto& part : request.parts) {
        if (part.fileName) {
            EXPECT_GT(part.bytes.size(), 0);
        }
    }
    // An absent content field and an empty one both pass here, whereas caption must be missing
    // altogether.
    EXPECT_EQ(fieldOf(request, QStringLiteral("content")).value_or(QString()), QString());
    EXPECT_FALSE(fieldOf(request, QStringLiteral("caption")).has_value());
    EXPECT_EQ(fieldOf(request, QStringLiteral("conversationId")), QString::number(id));
    EXPECT_EQ(fieldOf(request, QStringLiteral("replyToMessageId")),
              QString::number(serverMessageId(agentMessage).value_or(0)));
    ASSERT_TRUE(waitUntil([&] { return !view.replyingTo().has_value(); })) << "the reply ends after the send";
    EXPECT_TRUE(field().isVisible());
}

TEST_F(ConversationVoiceNoteTest, ACancelledNoteIsDeletedAndNothingIsSent) {
    openConversation(1);
    ConversationView& view = showPage(1);
    QTest::mouseClick(composer().recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return composer().isRecording(); }));
    // Lets 120 ms be recorded first, so the cancel acts on a running note and not on one that has
    // barely begun.
    ASSERT_TRUE(waitUntil([&] { return view.voiceRecording()->duration() >= 3 * kTestTick; }));
    const std::size_t before = count("/sendChatMessage");
    QTest::mouseClick(composer().cancelRecordingButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !composer().isRecording(); }));
    // Checked once, without waiting: the file has to be gone by the time the composer stops
    // reporting a recording.
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(count("/sendChatMessage"), before);
}

TEST_F(ConversationVoiceNoteTest, ACallHoldingTheMicrophoneRefusesTheRecording) {
    openConversation(1);
    calls::CallCubit calls(repository, logger, std::make_shared<platform::state::MemoryHydratedStorage>());
    calls::CallState state;
    state.ongoingCall = calls::AppCallData{.state = "s", .uuid = "u-1"};
    calls.emit(state);
    // The emitted state must be in place before the click, or the refusal would depend on timing.
    ASSERT_TRUE(waitUntil([&] { return calls.state() == state; }));
    ConversationView& view = showPage(1);
    platform::ui::ViewScope<calls::CallCubit*>::provide(routerView.get(), QLatin1String(kCallCubitScope),
                                                        &calls);
    platform::ui::FloatingNoticeHost notices(routerView.get());
    // The spy is connected before the click, since it records only signals emitted after it
    // exists.
    QSignalSpy shown(&notices, &platform::ui::FloatingNoticeHost::noticeShown);

    QTest::mouseClick(composer().recordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }));
    EXPECT_EQ(shown.at(0).at(0).toString(), QStringLiteral("End the call before recording a voice note"));
    EXPECT_FALSE(composer().isRecording());
    // The composer and the view's recorder are checked separately, so neither may have started
    // behind the other.
    EXPECT_FALSE(view.voiceRecording()->isRecording());
    EXPECT_TRUE(notes().isEmpty());
}

}  // namespace
}  // namespace tandrell::chat::screens::testkit
