#include "chat/screens/voice/media_voice_player.h"

#include "platform/async/completion.h"
#include "platform/async/time_limit.h"

#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>

namespace tandrell::chat::screens {
namespace {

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
    player_->setAudioOutput(output_);
    // While a reload runs, the emptied and reloading player's signals are not this player's news.
    connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        if (!reloadPosition_)
            Q_EMIT positionChanged(std::chrono::milliseconds(ms));
    });
    connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        if (!reloadPosition_)
            Q_EMIT durationChanged(std::chrono::milliseconds(ms));
    });
    connect(player_, &QMediaPlayer::playbackStateChanged, this, [this] {
        if (!reloadPosition_)
            report();
    });
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            resumable_ = false;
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
    resumable_ = false;
    reloadPosition_.reset();
    player_->setSource(source);
    settle(player_->mediaStatus());
    auto waiting = platform::async::withTimeLimit(loaded.wait(), kOpenTimeLimit, "voice player open");
    std::exception_ptr failure;
    try {
        co_await waiting;
    } catch (...) {
        failure = std::current_exception();
    }
    // The connections belong to the player; when it went away with this object they went too.
    disconnect(watch);
    disconnect(failed);
    if (failure)
        std::rethrow_exception(failure);
}

void MediaVoicePlayer::play() {
    if (reloadPosition_)
        reloadPlays_ = true;
    else if (resumable_)
        player_->play();
    else if (player_->playbackState() != QMediaPlayer::PlayingState)
        reload(std::chrono::milliseconds(player_->position()));
}
void MediaVoicePlayer::pause() {
    if (reloadPosition_) {
        reloadPlays_ = false;
    } else if (player_->playbackState() == QMediaPlayer::PlayingState) {
        player_->pause();
        resumable_ = true;
    }
}
void MediaVoicePlayer::seek(std::chrono::milliseconds position) {
    if (reloadPosition_) {
        reloadPosition_ = position;
        return;
    }
    resumable_ = false;
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
        reload(position);
        return;
    }
    player_->setPosition(position.count());
    Q_EMIT positionChanged(position);
}

// PulseAudio's sink keeps a clock that goes wrong when its stream sat paused before it (re)starts: after the
// end, after a seek, or loaded and not yet played, the sound then comes as late as the pause was long, or
// stalls a fraction of a second in, and the end never comes. A pause in the middle of playing resumes well.
// So everything else plays from a freshly loaded file, started as soon as it has loaded. Not before: a play
// asked while the file still loads, once the decoder had linked the output, ended the stream at once,
// unheard.
void MediaVoicePlayer::reload(std::chrono::milliseconds position) {
    resumable_ = false;
    reloadPosition_ = position;
    reloadPlays_ = true;
    const QUrl source = player_->source();
    player_->setSource(QUrl());
    player_->setSource(source);
}

void MediaVoicePlayer::finishReload() {
    if (!reloadPosition_)
        return;
    const auto position = *reloadPosition_;
    reloadPosition_.reset();
    if (position > std::chrono::milliseconds::zero() && player_->isSeekable())
        player_->setPosition(position.count());
    if (reloadPlays_)
        player_->play();
    else
        player_->pause();
    Q_EMIT durationChanged(duration());
    Q_EMIT positionChanged(std::chrono::milliseconds(player_->position()));
    report();
}

void MediaVoicePlayer::stop() {
    reloadPosition_.reset();
    player_->stop();
}
bool MediaVoicePlayer::playing() const {
    return reloadPosition_ ? reloadPlays_ : player_->playbackState() == QMediaPlayer::PlayingState;
}
VoicePlayer::Processing MediaVoicePlayer::processing() const {
    return processingOf(player_->mediaStatus());
}
std::chrono::milliseconds MediaVoicePlayer::duration() const {
    return std::chrono::milliseconds(player_->duration());
}

}  // namespace tandrell::chat::screens
