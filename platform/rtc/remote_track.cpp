#include "platform/rtc/remote_track.h"

#include <QUuid>

namespace platform::rtc {

RemoteTrack::RemoteTrack(std::shared_ptr<detail::RemoteFeed> feed, QObject* parent)
    : QObject(parent), m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_feed(std::move(feed)) {
    m_feed->track = this;
}

RemoteTrack::~RemoteTrack() {
    m_feed->track = nullptr;
}

void RemoteTrack::deliverFrame(QImage frame) {
    if (m_ended) {
        return;
    }
    m_lastFrame = std::move(frame);
    Q_EMIT frameReceived(m_lastFrame);
}

void RemoteTrack::deliverLevel(double rmsDb) {
    if (m_ended) {
        return;
    }
    m_levelDb = rmsDb;
    Q_EMIT audioLevelChanged(rmsDb);
}

void RemoteTrack::end() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    Q_EMIT ended();
}

}  // namespace platform::rtc
