#pragma once

// A track the far end sends us. Video frames are decoded on a streaming thread and handed to the Qt
// thread one at a time (the newest wins); audio is played and its level reported.

#include "platform/rtc/rtc_types.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>

namespace platform::rtc {

class RemoteTrack;

namespace detail {
// Shared between the decoder's thread and the track on the Qt thread.
struct RemoteFeed {
    MediaKind kind = MediaKind::Audio;
    QString mid;
    QString encoding;
    QString levelElement;  // audio: the level meter whose messages belong to this track
    std::mutex mutex;
    QImage latest;
    std::atomic<bool> framePending{false};
    std::atomic<quint64> frames{0};
    RemoteTrack* track = nullptr;  // Qt thread only
};
}  // namespace detail

class RemoteTrack : public QObject {
    Q_OBJECT
public:
    RemoteTrack(std::shared_ptr<detail::RemoteFeed> feed, QObject* parent = nullptr);
    ~RemoteTrack() override;

    QString id() const { return id_; }
    MediaKind kind() const { return feed_->kind; }
    QString kindName() const { return toString(feed_->kind); }
    QString mid() const { return feed_->mid; }
    quint64 framesDecoded() const { return feed_->frames.load(); }
    QImage lastFrame() const { return lastFrame_; }
    double audioLevelDb() const { return levelDb_; }  // RMS of the last interval, dBFS
    bool isEnded() const { return ended_; }

    void deliverFrame(QImage frame);
    void deliverLevel(double rmsDb);
    void end();

Q_SIGNALS:
    void frameReceived(const QImage& frame);
    void audioLevelChanged(double rmsDb);
    void ended();

private:
    QString id_;
    std::shared_ptr<detail::RemoteFeed> feed_;
    QImage lastFrame_;
    double levelDb_ = -200.0;
    bool ended_ = false;
};

}  // namespace platform::rtc
