/*
 * Groups remote tracks under one id through QPointers, so the stream neither owns its tracks nor
 * dangles when one of them is destroyed.
 */
#include "platform/rtc/media_stream.h"

#include "platform/rtc/remote_track.h"

#include <algorithm>

namespace platform::rtc {

MediaStream::MediaStream(QString id, QObject* parent) : QObject(parent), id_(std::move(id)) {}

void MediaStream::addTrack(RemoteTrack* track) {
    if (!track) {
        return;
    }
    const bool known = std::any_of(tracks_.begin(), tracks_.end(),
                                   [track](const QPointer<RemoteTrack>& held) { return held == track; });
    if (known) {
        return;
    }
    tracks_.emplace_back(track);
    Q_EMIT trackAdded(track);
}

std::vector<RemoteTrack*> MediaStream::tracks() const {
    std::vector<RemoteTrack*> live;
    for (const QPointer<RemoteTrack>& held : tracks_) {
        // A QPointer reads null once its track is deleted; such entries stay in the list and are
        // skipped here.
        if (held) {
            live.push_back(held.data());
        }
    }
    return live;
}

}  // namespace platform::rtc
