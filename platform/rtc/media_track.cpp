#include "platform/rtc/media_track.h"

#include <QUuid>

namespace platform::rtc {

MediaTrack::MediaTrack(TrackSource source, QObject* parent)
    : QObject(parent),
      m_id(QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_source(std::move(source)) {}

void MediaTrack::stop() {
    if (m_ended) {
        return;
    }
    m_ended = true;
    Q_EMIT ended();
}

}  // namespace platform::rtc
