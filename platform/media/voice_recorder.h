#pragma once

// Records a voice note: AAC-LC at 128 kbit/s, 44.1 kHz, mono, in an MPEG-4 audio file, over our own GStreamer
// pipeline (source → audioconvert → audioresample → 44.1 kHz mono → voaacenc → mp4mux → file). The source is
// a pipeline description, so tests can feed a tone. One recording at a time: `state` is the single guard, and
// a start or stop asked for in the wrong state fails at once without touching the recording. Used from the Qt
// thread; bus messages are copied on GStreamer's threads and handled on the Qt thread.

#include "platform/async/completion.h"
#include "platform/async/lifetime.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>
#include <stdexcept>

typedef struct _GstElement GstElement;

namespace platform::media {

class VoiceRecorderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VoiceRecorderOptions {
    static constexpr std::chrono::milliseconds kDefaultStartLimit{10'000};
    static constexpr std::chrono::milliseconds kDefaultStopLimit{10'000};

    // The production source is the sound server's default input.
    QString source = QStringLiteral("pulsesrc");
    std::chrono::milliseconds startLimit = kDefaultStartLimit;
    std::chrono::milliseconds stopLimit = kDefaultStopLimit;
};

class VoiceRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { idle, starting, recording, stopping };

    static constexpr int kSampleRate = 44'100;
    static constexpr int kChannels = 1;
    static constexpr int kBitrate = 128'000;

    explicit VoiceRecorder(VoiceRecorderOptions options = {}, QObject* parent = nullptr);
    ~VoiceRecorder() override;

    State state() const { return state_; }
    // Whether the source can be opened at all (a sound server with an input is reachable).
    bool hasInput() const;
    // How much has been recorded so far; zero when not recording.
    std::chrono::milliseconds recorded() const;

    // Records into `path` (replaced when it exists); completes once the pipeline runs. Throws
    // VoiceRecorderError, also when not idle.
    QCoro::Task<void> start(QString path);
    // Ends the file (end of stream, then waits for the muxer to finish it) and gives its path; none when the
    // recorder was not recording. Throws VoiceRecorderError when the pipeline fails or runs over its limit.
    QCoro::Task<std::optional<QString>> stop();
    // Ends the recording at once without finishing the file properly; for an owner that is going away.
    void abandon();

Q_SIGNALS:
    void stateChanged(platform::media::VoiceRecorder::State state);

private:
    struct BusEvent;
    void handle(const BusEvent& event);
    void setState(State state);
    void teardown();

    VoiceRecorderOptions options_;
    State state_ = State::idle;
    GstElement* pipeline_ = nullptr;
    QString path_;
    async::Completion<void> running_;
    async::Completion<void> ended_;
    async::Lifetime lifetime_;
};

}  // namespace platform::media
