#pragma once

#include "chat/screens/voice/voice_player.h"

class QAudioOutput;
class QMediaPlayer;

namespace tandrell::chat::screens {

// Plays through Qt Multimedia to the default output.
class MediaVoicePlayer : public VoicePlayer {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kOpenTimeLimit{10'000};

    explicit MediaVoicePlayer(QObject* parent = nullptr);
    ~MediaVoicePlayer() override;

    QCoro::Task<void> open(QUrl source) override;
    void play() override;
    void pause() override;
    void seek(std::chrono::milliseconds position) override;
    void stop() override;
    bool playing() const override;
    Processing processing() const override;
    std::chrono::milliseconds duration() const override;

private:
    void report();
    void finishReload();

    QMediaPlayer* player_;
    QAudioOutput* output_;
    void reload(std::chrono::milliseconds position);

    // Paused in the middle of playing, untouched since: the one state that may simply play on.
    bool resumable_ = false;
    // A reload to play, until the file has loaded again: where it goes on from, and whether it still plays.
    std::optional<std::chrono::milliseconds> reloadPosition_;
    bool reloadPlays_ = false;
};

}  // namespace tandrell::chat::screens
