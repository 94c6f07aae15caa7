/*
 * Runs the recorder against a private sound server and checks both its behaviour and the files it
 * writes. One server serves the whole suite, while each test gets its own temporary folder for
 * targets. The tests drive the coroutines from plain code: waitFor carries a task to its result or
 * exception, and waitUntil polls until audio has really been captured. The first test then reads
 * its file back through GStreamer's discoverer, and the others watch states, refusals and returned
 * paths.
 */
#include "platform/media/voice_recorder.h"

#include "testing/support/private_sound_server.h"
#include "testing/support/wait_for.h"

#include <gst/pbutils/pbutils.h>

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace platform::media {
namespace {

using tandrell::testkit::PrivateSoundServer;
namespace tt = tandrell::testkit;
using tandrell::testkit::waitUntil;

using namespace std::chrono_literals;

// What the discoverer found in a file. The zero defaults stay when there is no audio stream, so a
// caller's checks on rate, channels or bitrate then fail.
struct AudioFacts {
    QString caps;
    unsigned rate = 0;
    unsigned channels = 0;
    unsigned bitrate = 0;
    GstClockTime duration = 0;
};

// Inspects the file at `path` with a limit of ten seconds. A discovery error is recorded as a test
// failure, yet whatever information came back is still read. Only the first audio stream is looked
// at.
AudioFacts discover(const QString& path) {
    GError* error = nullptr;
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, &error);
    EXPECT_NE(discoverer, nullptr);
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
    AudioFacts facts;
    if (error)
        ADD_FAILURE() << error->message;
    g_clear_error(&error);
    if (info) {
        facts.duration = gst_discoverer_info_get_duration(info);
        GList* streams = gst_discoverer_info_get_audio_streams(info);
        if (streams) {
            auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
            facts.bitrate = gst_discoverer_audio_info_get_bitrate(audio);
            GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio));
            // The stream's own caps: the decoder the discoverer picks may output more channels than stored.
            const GstStructure* structure = gst_caps_get_structure(caps, 0);
            // gst_structure_get_int leaves its output alone when the field is missing, so these
            // start at zero.
            gint rate = 0, channels = 0;
            gst_structure_get_int(structure, "rate", &rate);
            gst_structure_get_int(structure, "channels", &channels);
            facts.rate = unsigned(rate);
            facts.channels = unsigned(channels);
            gchar* text = gst_caps_to_string(caps);
            facts.caps = QString::fromUtf8(text);
            g_free(text);
            gst_caps_unref(caps);
        }
        // The list owns references to the stream infos, so it is freed only after the last use of
        // `audio`.
        gst_discoverer_stream_info_list_free(streams);
        g_object_unref(info);
    }
    g_object_unref(discoverer);
    return facts;
}

// The server is static because it is started once for the suite; `folder` belongs to the fixture
// object, which gtest builds anew for each test, so file names cannot clash between tests.
class VoiceRecorderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sound = new PrivateSoundServer; }
    static void TearDownTestSuite() {
        delete sound;
        sound = nullptr;
    }
    // Only the source is replaced; both time limits keep their defaults of ten seconds.
    VoiceRecorderOptions options() const { return {.source = sound->sourceDescription()}; }
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    static PrivateSoundServer* sound;
    QTemporaryDir folder;
};
PrivateSoundServer* VoiceRecorderTest::sound = nullptr;

TEST_F(VoiceRecorderTest, RecordsAacLcMonoAt44kHzAnd128kbit) {
    VoiceRecorder recorder(options());
    EXPECT_TRUE(recorder.hasInput());
    const QString target = path("note.m4a");
    tt::waitFor(recorder.start(target));
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::recording);
    // More than a second of audio gives the discoverer a real duration and bitrate to report.
    ASSERT_TRUE(waitUntil([&] { return recorder.recorded() > 1s; }));
    // The path comes back only after end of stream has passed through the pipeline, so the file
    // can be read from here on.
    const std::optional<QString> finished = tt::waitFor(recorder.stop());
    ASSERT_EQ(finished, target);
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);

    const AudioFacts facts = discover(target);
    EXPECT_TRUE(facts.caps.startsWith(QStringLiteral("audio/mpeg"))) << facts.caps.toStdString();
    EXPECT_TRUE(facts.caps.contains(QStringLiteral("mpegversion=(int)4"))) << facts.caps.toStdString();
    EXPECT_TRUE(facts.caps.contains(QStringLiteral("profile=(string)lc"))) << facts.caps.toStdString();
    EXPECT_EQ(facts.rate, 44100u);
    EXPECT_EQ(facts.channels, 1u) << facts.caps.toStdString();
    EXPECT_GT(facts.duration, 0u);
    // The muxer reports the encoder's target or the measured average; either lies near 128 kbit/s.
    EXPECT_NEAR(double(facts.bitrate), 128000.0, 32000.0);
}

TEST_F(VoiceRecorderTest, OneRecordingAtATime) {
    VoiceRecorder recorder(options());
    QSignalSpy states(&recorder, &VoiceRecorder::stateChanged);
    // A QCoro task runs at once up to its first suspension, so the state is already `starting`
    // when the next start is tried. A refusal is stored in the task and thrown by waitFor.
    auto first = recorder.start(path("a.m4a"));
    // A second press while the first start runs is refused and leaves the first alone.
    EXPECT_THROW(tt::waitFor(recorder.start(path("b.m4a"))), VoiceRecorderError);
    tt::waitFor(std::move(first));
    EXPECT_THROW(tt::waitFor(recorder.start(path("b.m4a"))), VoiceRecorderError);
    ASSERT_TRUE(waitUntil([&] { return recorder.recorded() > 0ms; }));
    auto stopping = recorder.stop();
    EXPECT_THROW(tt::waitFor(recorder.stop()), VoiceRecorderError);
    EXPECT_EQ(tt::waitFor(std::move(stopping)), path("a.m4a"));
    // The refused starts threw before any pipeline was built, so no sink ever created this file.
    EXPECT_FALSE(QFileInfo::exists(path("b.m4a")));
    // Stopping an idle recorder gives nothing.
    EXPECT_EQ(tt::waitFor(recorder.stop()), std::nullopt);
    // One full cycle emits starting, recording, stopping and idle. The refused calls and the idle
    // stop add nothing, and index 1 is the change to recording.
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(states.at(1).at(0).value<VoiceRecorder::State>(), VoiceRecorder::State::recording);
}

// The two sources fail at different steps: the unknown element already when the description is
// parsed, the missing server only when the source is opened. Both must end the same way.
TEST_F(VoiceRecorderTest, ASourceThatCannotOpenFailsTheStartAndStaysIdle) {
    struct Case {
        const char* name;
        QString source;
    };
    const Case cases[] = {
        {"unknown element", QStringLiteral("nosuchsource")},
        {"sound server that is not there", QStringLiteral("pulsesrc server=unix:/nonexistent/socket")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRecorder recorder({.source = c.source});
        EXPECT_FALSE(recorder.hasInput());
        EXPECT_THROW(tt::waitFor(recorder.start(path("x.m4a"))), VoiceRecorderError);
        EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    }
}

// The second recording on the same object shows that abandoning leaves no pipeline or state behind
// that would block a start.
TEST_F(VoiceRecorderTest, AbandonReturnsToIdleAndAllowsANewRecording) {
    VoiceRecorder recorder(options());
    tt::waitFor(recorder.start(path("left.m4a")));
    recorder.abandon();
    EXPECT_EQ(recorder.state(), VoiceRecorder::State::idle);
    tt::waitFor(recorder.start(path("next.m4a")));
    ASSERT_TRUE(waitUntil([&] { return recorder.recorded() > 0ms; }));
    EXPECT_EQ(tt::waitFor(recorder.stop()), path("next.m4a"));
}

}  // namespace
}  // namespace platform::media
