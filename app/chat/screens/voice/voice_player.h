#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tandrell::chat::screens {

class VoicePlayerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The audio player a voice note drives: open, play, pause, seek, with its position, duration and state as
// signals. Used from the UI thread.
class VoicePlayer : public QObject {
    Q_OBJECT
public:
    enum class Processing { idle, loading, buffering, ready, completed };

    using QObject::QObject;

    // Opens a local file or an address; completes when the media is loaded. Throws VoicePlayerError.
    virtual QCoro::Task<void> open(QUrl source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(std::chrono::milliseconds position) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
    virtual Processing processing() const = 0;
    virtual std::chrono::milliseconds duration() const = 0;

Q_SIGNALS:
    void positionChanged(std::chrono::milliseconds position);
    void durationChanged(std::chrono::milliseconds duration);
    void stateChanged(bool playing, tandrell::chat::screens::VoicePlayer::Processing processing);
};

}  // namespace tandrell::chat::screens
