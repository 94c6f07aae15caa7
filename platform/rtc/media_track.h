#pragma once

// A local media track: what to capture, described as a GStreamer source. Senders build the source
// from this description, so one track can be replaced by another while a connection runs.

#include "platform/rtc/rtc_types.h"

#include <QObject>
#include <QSize>

#include <memory>

namespace platform::rtc {

struct TrackSource {
    MediaKind kind = MediaKind::Audio;
    QString label;
    QString description;            // gst-launch source description, ending in raw audio or video
    QSize size;                     // video: the size the source delivers
    int framerate = 30;             // video: frames per second the source delivers
    bool echoCancellation = false;  // audio: run the capture through the echo canceller
    quint64 windowId = 0;           // video: the native window captured, if one is
};

class MediaTrack : public QObject {
    Q_OBJECT
public:
    explicit MediaTrack(TrackSource source, QObject* parent = nullptr);

    const QString& id() const { return id_; }
    MediaKind kind() const { return source_.kind; }
    QString kindName() const { return toString(source_.kind); }
    const QString& label() const { return source_.label; }
    const TrackSource& source() const { return source_; }
    bool isEnded() const { return ended_; }

    // Ends the track; senders that carry it stop sending it.
    void stop();

Q_SIGNALS:
    void ended();

private:
    QString id_;
    TrackSource source_;
    bool ended_ = false;
};

using MediaTrackPtr = std::shared_ptr<MediaTrack>;

}  // namespace platform::rtc
