#pragma once

// A named group of remote tracks, as the far end sends them on one media id.

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

namespace platform::rtc {

class RemoteTrack;

class MediaStream : public QObject {
    Q_OBJECT
public:
    explicit MediaStream(QString id, QObject* parent = nullptr);

    const QString& id() const { return id_; }
    // Adds the track once; tracks destroyed meanwhile drop out.
    void addTrack(RemoteTrack* track);
    std::vector<RemoteTrack*> tracks() const;

Q_SIGNALS:
    void trackAdded(platform::rtc::RemoteTrack* track);

private:
    QString id_;
    std::vector<QPointer<RemoteTrack>> tracks_;
};

}  // namespace platform::rtc
