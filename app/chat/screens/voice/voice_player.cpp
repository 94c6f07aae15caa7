/*
 * Plays a voice note through Qt Multimedia and passes the player's signals on as its own. Opening
 * waits until the media is loaded, has failed or the time limit is reached. Once sound has played,
 * a seek becomes a reload: the wanted position and the play or pause wish are stored, the player's
 * signals are held back, and both are applied when the file is loaded again. A set reloadPosition_
 * is the mark of such a reload, and play, pause, stop and the state queries depend on it.
 */
#include "chat/screens/voice/voice_player.h"

#include "platform/async/completion.h"
#include "platform/async/time_limit.h"

#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>

namespace tandrell::chat::screens {
namespace {

// Loaded media already counts as ready, before anything has played. Invalid media is reported as
// idle, like no media at all.
VoicePlayer::Processing processingOf(QMediaPlayer::MediaStatus status) {
    switch (status) {
        case QMediaPlayer::LoadingMedia:
            return VoicePlayer::Processing::loading;
        case QMediaPlayer::StalledMedia:
        case QMediaPlayer::BufferingMedia:
            return VoicePlayer::Processing::buffering;
        case QMediaPlayer::LoadedMedia:
        case QMediaPlayer::BufferedMedia:
            return VoicePlayer::Processing::ready;
        case QMediaPlayer::EndOfMedia:
            return VoicePlayer::Processing::completed;
        case QMediaPlayer::NoMedia:
        case QMediaPlayer::InvalidMedia:
            break;
    }
    return VoicePlayer::Processing::idle;
}

}  // namespace

MediaVoicePlayer::MediaVoicePlayer(QObject* parent)
    : VoicePlayer(parent), player_(new QMediaPlayer(this)), output_(new QAudioOutput(this)) {
    // Without an audio output the Qt 6 player makes no sound.
    player_->setAudioOutput(output_);
    // While a seek reloads the file, the emptied and reloading player's signals are not this player's news.
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!reloadPosition_)
            Q_EMIT positionChanged(std::chrono::milliseconds(ms));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (!reloadPosition_)
            Q_EMIT durationChanged(std::chrono::milliseconds(ms));
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        // Noted even during a reload, and only ever set here; seek() and open() clear it for a
        // freshly loaded source.
        played_ = played_ || state == QMediaPlayer::PlayingState;
        if (!reloadPosition_)
            report();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (!reloadPosition_) {
            report();
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia) {
            // Seekable is told after the load, in the same breath.
            QMetaObject::invokeMethod(this, &MediaVoicePlayer::finishReload, Qt::QueuedConnection);
        }
    });
}

MediaVoicePlayer::~MediaVoicePlayer() = default;

void MediaVoicePlayer::report() {
    Q_EMIT stateChanged(playing(), processing());
}

QCoro::Task<void> MediaVoicePlayer::open(QUrl source) {
    platform::async::Completion<void> loaded;
    // Loading, stalled and similar statuses settle nothing; the wait then goes on until another
    // status, an error or the time limit.
    auto settle = [loaded](QMediaPlayer::MediaStatus status) mutable {
        if (status == QMediaPlayer::InvalidMedia) {
            loaded.fail(std::make_exception_ptr(VoicePlayerError("The audio cannot be played")));
        } else if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            loaded.succeed();
        }
    };
    const auto watch = connect(player_, &QMediaPlayer::mediaStatusChanged, this, settle);
    const auto failed =
        connect(player_, &QMediaPlayer::errorOccurred, this,
                [loaded](QMediaPlayer::Error, const QString& text) mutable {
                    loaded.fail(std::make_exception_ptr(VoicePlayerError(text.toStdString())));
                });
    played_ = false;
    // Drops a seek's unfinished reload, so its position is not applied to the new source.
    reloadPosition_.reset();
    player_->setSource(source);
    // Setting the source that is already loaded changes no status and sends no signal, so the
    // present status is looked at once directly.
    settle(player_->mediaStatus());
    auto waiting = platform::async::withTimeLimit(loaded.wait(), kOpenTimeLimit, "voice player open");
    std::exception_ptr failure;
    try {
        co_await waiting;
    } catch (...) {
        // Kept rather than passed straight on, so that both connections are removed after a
        // failure too.
        failure = std::current_exception();
    }
    // The connections belong to the player; when it went away with this object they went too.
    disconnect(watch);
    disconnect(failed);
    if (failure)
        std::rethrow_exception(failure);
}

// During a reload the player has nothing to play yet, so the wish is stored and finishReload()
// carries it out. The last of several taps on play and pause wins.
void MediaVoicePlayer::play() {
    if (reloadPosition_)
        reloadPlays_ = true;
    else
        player_->play();
}
void MediaVoicePlayer::pause() {
    if (reloadPosition_)
        reloadPlays_ = false;
    else
        player_->pause();
}

// Seeking a pipeline whose sound output has already played can leave PulseAudio's sink with a broken clock
// after the flush: the sound stalls a fraction of a second in and the end never comes. Once the output has
// run, a seek loads the file again and moves while it is still paused.
void MediaVoicePlayer::seek(std::chrono::milliseconds position) {
    if (!played_ && !reloadPosition_) {
        player_->setPosition(position.count());
        return;
    }
    // Must be read before reloadPosition_ is set, because playing() then answers from
    // reloadPlays_. For a second seek during a reload it returns the stored wish, which is thus
    // kept.
    reloadPlays_ = playing();
    reloadPosition_ = position;
    played_ = false;
    const QUrl source = player_->source();
    // Emptied first, because QMediaPlayer ignores a source equal to the one it has and would not
    // load again.
    player_->setSource(QUrl());
    player_->setSource(source);
}

void MediaVoicePlayer::finishReload() {
    // The call was queued, so a stop() or open() may have ended the reload in the meantime.
    if (!reloadPosition_)
        return;
    const auto position = *reloadPosition_;
    // Cleared before the player is moved, so that its signals are passed on again. For a seek to
    // 12,000 ms during playback, the player is set to 12,000 while paused and then started.
    reloadPosition_.reset();
    if (position > std::chrono::milliseconds::zero())
        player_->setPosition(position.count());
    if (reloadPlays_)
        player_->play();
    // The reload's own signals were held back, so listeners are told the outcome here.
    Q_EMIT durationChanged(duration());
    Q_EMIT positionChanged(position);
    report();
}

void MediaVoicePlayer::stop() {
    // Cleared first, so that a finishReload() still to come does nothing and cannot start the
    // sound again.
    reloadPosition_.reset();
    player_->stop();
}
bool MediaVoicePlayer::playing() const {
    // During a reload the wish is reported, not the emptied player's stopped state, so a note
    // sought while playing still counts as playing.
    return reloadPosition_ ? reloadPlays_ : player_->playbackState() == QMediaPlayer::PlayingState;
}
VoicePlayer::Processing MediaVoicePlayer::processing() const {
    return processingOf(player_->mediaStatus());
}
std::chrono::milliseconds MediaVoicePlayer::duration() const {
    return std::chrono::milliseconds(player_->duration());
}

}  // namespace tandrell::chat::screens
