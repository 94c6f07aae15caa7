#pragma once

#include "platform/async/lifetime.h"
#include "platform/media/voice_recorder.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QWidget;

namespace tandrell::calls {
class CallCubit;
}

namespace tandrell::chat::screens {

// The name under which a view provides its call record holder (platform::ui::ViewScope<calls::CallCubit*>).
inline constexpr const char* kCallCubitScope = "CallCubit";

// The composer's voice-note recording: the record button starts a note unless a call holds the microphone,
// a 200 ms timer counts its length, send hands a note of at least 600 ms on, cancel deletes it. The
// recorder's own state is the one guard against double presses: a press while a start or stop runs does
// nothing. Notices are shown only while the composer (`view`) is on screen. Used from the UI thread.
class VoiceNoteRecording : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{200};
    // The shortest note sent: 600 ms at the standard tick.
    static constexpr int kMinimumTicks = 3;
    static constexpr std::chrono::hours kLeftoverAge{24};

    struct Services {
        // Hands the note on (the view's voice-note send); a failure is shown to the user.
        std::function<QCoro::Task<void>(QString path, std::chrono::milliseconds duration)>
            onVoiceNoteRecorded;
        std::function<void()> stopTyping;
        std::function<void()> focusTextField;
        std::function<void()> dropFocus;
        // The system's microphone permission. Linux has none to ask for: a missing input fails at the start.
        std::function<bool()> requestMicrophonePermission = [] {
            return true;
        };
        // Shows a notice's text; none: the screen's floating-message host.
        std::function<void(const QString&)> showNotice;
        // Where notes are written; empty: the private temporary folder.
        QString folder;
        std::chrono::milliseconds tick = kTick;
    };

    VoiceNoteRecording(platform::media::VoiceRecorder& recorder, QWidget* view, Services services);
    // Leaving while recording stops the recorder without waiting; the file is neither sent nor deleted.
    ~VoiceNoteRecording() override;

    bool isRecording() const { return recording_; }
    std::chrono::milliseconds duration() const { return duration_; }
    const std::optional<QString>& recordingPath() const { return path_; }

    QCoro::Task<void> startRecording();
    QCoro::Task<void> stopRecording(bool send);
    QCoro::Task<void> cancelRecording() { return stopRecording(false); }

    // The file name of a note started at `epochMs`.
    static QString fileName(qint64 epochMs);

Q_SIGNALS:
    void changed();

private:
    bool isCallUsingMicrophone() const;
    bool ensureMicrophonePermission() const;
    void notice(const QString& key, const QString& error = {});
    void removeLeftovers() const;
    QString folder() const;
    static void deleteRecordingFile(const std::optional<QString>& path);

    platform::media::VoiceRecorder& recorder_;
    QPointer<QWidget> view_;
    Services services_;
    QTimer timer_;
    bool recording_ = false;
    std::chrono::milliseconds duration_{0};
    std::optional<QString> path_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
