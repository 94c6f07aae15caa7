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

    QString id() const { return m_id; }
    MediaKind kind() const { return m_feed->kind; }
    QString kindName() const { return toString(m_feed->kind); }
    QString mid() const { return m_feed->mid; }
    quint64 framesDecoded() const { return m_feed->frames.load(); }
    QImage lastFrame() const { return m_lastFrame; }
    double audioLevelDb() const { return m_levelDb; }  // RMS of the last interval, dBFS
    bool isEnded() const { return m_ended; }

    void deliverFrame(QImage frame);
    void deliverLevel(double rmsDb);
    void end();

Q_SIGNALS:
    void frameReceived(const QImage& frame);
    void audioLevelChanged(double rmsDb);
    void ended();

private:
    QString m_id;
    std::shared_ptr<detail::RemoteFeed> m_feed;
    QImage m_lastFrame;
    double m_levelDb = -200.0;
    bool m_ended = false;
};

}  // namespace platform::rtc
