#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

namespace tandrell::testkit {

// A sound server of this test process only: PulseAudio with a null sink for output and a tone as the input,
// on a socket in a temporary folder (PULSE_SERVER points at it while this lives), so recording and playback
// run without a desktop and never reach a real device. When the daemon cannot start, `available` is false,
// the reason is logged, and the descriptions fall back to a tone and a fake sink.
class PrivateSoundServer {
public:
    static constexpr const char* kSinkName = "tandrell_test_sink";
    // The microphone is a second null sink that a sine tone plays into; its monitor is the default input
    // (the server's own sine source delivers far slower than real time on a busy machine).
    static constexpr const char* kMicrophoneName = "tandrell_test_microphone";
    // Where the tone plays first when the microphone must open promptly.
    static constexpr const char* kToneName = "tandrell_test_tone";

    // How soon a new recording hears the microphone.
    enum class MicrophoneOpening {
        // After up to 2 s, like a headset that must switch profiles first: until a reader asks for less, the
        // microphone's null sink renders ahead in blocks of 2 s, and a new reader waits for the next block.
        Slow,
        // Within a few milliseconds, like a built-in or wired microphone: the tone reaches the microphone
        // through a loopback that asks for a low latency, so its blocks stay short.
        Prompt,
    };

    explicit PrivateSoundServer(MicrophoneOpening opening = MicrophoneOpening::Slow);
    ~PrivateSoundServer();
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool available() const { return available_; }
    const QString& failure() const { return failure_; }
    // What the recorder records from: the server's default input, or a tone without a server.
    QString sourceDescription() const;
    // What proves played sound: the null sink's monitor; none without a server.
    std::optional<QString> monitorDescription() const;

private:
    void start(MicrophoneOpening opening);
    void waitForPromptMicrophone();
    void setEnvironment(const char* name, const QByteArray& value);

    QTemporaryDir root_;
    QProcess daemon_;
    bool available_ = false;
    QString failure_;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> savedEnvironment_;
};

}  // namespace tandrell::testkit
