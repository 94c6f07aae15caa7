#pragma once

#include <QCoro/QCoroTask>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace tandrell::calls {

// The ringtone, an application asset.
inline const QString kRingtoneAsset = QStringLiteral(":/android/app/src/main/res/raw/ringtone_disco.mp3");

// One audio player for the ringtone. Used from the application's event loop.
class RingtonePlayer {
public:
    virtual ~RingtonePlayer() = default;
    // Loads the asset; fails when it is missing or cannot be decoded.
    virtual QCoro::Task<void> load(QString asset) = 0;
    // Repeats the one track from now on.
    virtual void setLoopOne() = 0;
    // Starts playing and returns at once; a failure to start is thrown.
    virtual void play() = 0;
    // Stops and releases the audio output; never fails.
    virtual void stop() = 0;
};

using RingtonePlayerFactory = std::function<std::unique_ptr<RingtonePlayer>()>;

// A player over Qt Multimedia on the default audio output. It lives in the media library ("media.so" beside
// the application library), loaded by the first ringtone, so that starting the program does not load Qt
// Multimedia; a program that links the call views itself has it linked in. Throws when the library is
// missing.
std::unique_ptr<RingtonePlayer> makeMediaRingtonePlayer();

// The media library's entry point for the ringtone: `RingtonePlayer* (*)()`, a new player the caller owns.
inline constexpr const char* kRingtoneEntry = "tandrell_call_media_ringtone";

}  // namespace tandrell::calls
