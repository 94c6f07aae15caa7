/*
 * Gives each track a random UUID as its id and makes stop() one-way, so ended() fires at most
 * once.
 */
#include "platform/rtc/media_track.h"

#include <QUuid>

namespace platform::rtc {

MediaTrack::MediaTrack(TrackSource source, QObject* parent)
    : QObject(parent), id_(QUuid::createUuid().toString(QUuid::WithoutBraces)), source_(std::move(source)) {}

void MediaTrack::stop() {
    if (ended_) {
        return;
    }
    ended_ = true;
    Q_EMIT ended();
}

}  // namespace platform::rtc
