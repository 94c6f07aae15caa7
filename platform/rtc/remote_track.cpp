#include "platform/rtc/remote_track.h"

#include <QUuid>

namespace platform::rtc {

RemoteTrack::RemoteTrack(std::shared_ptr<detail::RemoteFeed> feed, QObject* parent)
    : QObject(parent), id_(QUuid::createUuid().toString(QUuid::WithoutBraces)), feed_(std::move(feed)) {
    feed_->track = this;
}

RemoteTrack::~RemoteTrack() {
    feed_->track = nullptr;
}

void RemoteTrack::deliverFrame(QImage frame) {
    if (ended_) {
        return;
    }
    lastFrame_ = std::move(frame);
    Q_EMIT frameReceived(lastFrame_);
}

void RemoteTrack::deliverLevel(double rmsDb) {
    if (ended_) {
        return;
    }
    levelDb_ = rmsDb;
    Q_EMIT audioLevelChanged(rmsDb);
}

void RemoteTrack::end() {
    if (ended_) {
        return;
    }
    ended_ = true;
    Q_EMIT ended();
}

}  // namespace platform::rtc
