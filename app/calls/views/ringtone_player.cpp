/*
 * Plays an asset through a QMediaPlayer that reads from an open QFile. load() attaches the file
 * and suspends until the media status settles; stop() can arrive during that wait, so the two
 * share stopped_ and loading_ to decide which of them releases the source. stopped_ is never
 * reset, so an instance that was stopped cannot complete another load.
 */
#include "calls/views/ringtone_player.h"

#include <QCoro/QCoroSignal>
#include <QtCore/QFile>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>

#include <stdexcept>

namespace tandrell::calls {

namespace {

class MediaRingtonePlayer : public RingtonePlayer {
public:
    MediaRingtonePlayer() { player_.setAudioOutput(&output_); }

    QCoro::Task<void> load(QString asset) override {
        file_.setFileName(asset);
        if (!file_.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot open " + asset.toStdString() + ": " +
                                     file_.errorString().toStdString());
        }
        // The file's name tells the back end the type.
        const QUrl name(asset.startsWith(QLatin1Char(':')) ? QStringLiteral("qrc") + asset : asset);
        // The player reads from file_ without owning it, so the file has to stay open until
        // release() has cleared the source.
        player_.setSourceDevice(&file_, name);
        // A stop while loading takes effect once the back end has settled (one back end fails on a source
        // taken away mid-load).
        loading_ = true;
        // The status is tested before each wait: a source that has already settled might send no
        // further signal to wake the coroutine.
        while (!settled(player_.mediaStatus())) {
            co_await qCoro(&player_, &QMediaPlayer::mediaStatusChanged);
        }
        loading_ = false;
        if (stopped_) {
            release();
        }
        if (stopped_) {
            throw std::runtime_error("the ringtone was stopped while it loaded");
        }
        if (player_.mediaStatus() == QMediaPlayer::InvalidMedia || player_.error() != QMediaPlayer::NoError) {
            throw std::runtime_error("cannot decode the ringtone: " + player_.errorString().toStdString());
        }
    }
    void setLoopOne() override { player_.setLoops(QMediaPlayer::Infinite); }
    void play() override {
        if (player_.error() != QMediaPlayer::NoError) {
            throw std::runtime_error(player_.errorString().toStdString());
        }
        player_.play();
    }
    void stop() override {
        stopped_ = true;
        player_.stop();
        if (!loading_) {
            release();
        }
    }

private:
    void release() {
        player_.setSource(QUrl());
        file_.close();
    }
    static bool settled(QMediaPlayer::MediaStatus status) {
        return status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::InvalidMedia ||
               status == QMediaPlayer::BufferedMedia || status == QMediaPlayer::EndOfMedia;
    }

    bool stopped_ = false;
    bool loading_ = false;
    // Declared before player_ and so destroyed after it: the player holds plain pointers to both
    // the file and the output.
    QFile file_;
    QAudioOutput output_;
    QMediaPlayer player_;
};

}  // namespace

}  // namespace tandrell::calls

// The media library's entry point (kRingtoneEntry): a new player the caller owns.
extern "C" __attribute__((visibility("default"))) tandrell::calls::RingtonePlayer*
tandrell_call_media_ringtone() {
    return new tandrell::calls::MediaRingtonePlayer;
}
