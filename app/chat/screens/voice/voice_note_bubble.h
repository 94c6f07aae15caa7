#pragma once

#include "chat/screens/voice/voice_player.h"

#include "platform/async/completion.h"
#include "platform/async/lifetime.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QSlider;
class QToolButton;

namespace platform::ui {
class CircularSpinner;
}

namespace tandrell::chat::screens {

class VoiceNoteCache;

// The waits of a play tap; tests shorten them.
struct VoiceNoteTimings {
    std::chrono::milliseconds playableWait{5'000};  // for the player to become ready
    std::chrono::milliseconds settle{250};          // after it is ready, before playing
    std::chrono::milliseconds retry{700};           // before the one retry of a dropped play
};

using VoicePlayerFactory = std::function<std::unique_ptr<VoicePlayer>()>;

struct VoiceNoteBubbleServices {
    VoiceNoteCache* cache = nullptr;  // none: the shared cache
    VoicePlayerFactory makePlayer;    // none: Qt Multimedia
    VoiceNoteTimings timings;
};

// The player of an audio attachment: a play/pause button, a waveform that fills as it plays, a seek slider
// and the position and length as "mm:ss". Fetching into the voice cache starts when it is built; the player
// is made at the first tap. At least 260 px wide.
class VoiceNoteBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 260;
    static constexpr int kWaveformHeight = 28;

    VoiceNoteBubble(QString url, std::optional<QString> localPath, bool isMine, QColor textColor,
                    QWidget* parent = nullptr, VoiceNoteBubbleServices services = {});
    ~VoiceNoteBubble() override;

    // New inputs: a different note resets the player, the waveform and the prefetch.
    void setInputs(QString url, std::optional<QString> localPath);
    // The bubble's text colour, which follows the theme.
    void setTextColor(QColor color);
    QColor textColor() const { return textColor_; }

    bool shownPlaying() const;
    // Holds nothing a new bubble of the same note would not show: never played, nothing under way.
    bool idle() const;
    bool preparing() const { return preparing_; }
    std::chrono::milliseconds position() const { return position_; }
    std::chrono::milliseconds duration() const { return duration_; }
    double progress() const;
    const std::vector<double>& waveformBars() const { return bars_; }
    QToolButton* playButton() const { return button_; }
    QSlider* slider() const { return slider_; }
    QString positionText() const;
    QString durationText() const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // After every change of what is shown.
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    class Waveform;

    void togglePlayback();
    QCoro::Task<void> startPlayback();
    QCoro::Task<void> configurePlayer(VoicePlayer* player, platform::async::Completion<void> done);
    QCoro::Task<void> waitUntilPlayable(VoicePlayer* player);
    QCoro::Task<void> retryDroppedPlay(VoicePlayer* player);
    void subscribe(VoicePlayer* player);
    void resetPlayer();
    void kickOffPrefetch();
    void refresh();
    VoiceNoteCache& cache() const;

    QString url_;
    std::optional<QString> localPath_;
    bool isMine_;
    QColor textColor_;
    VoiceNoteBubbleServices services_;
    std::vector<double> bars_;
    std::unique_ptr<VoicePlayer> player_;
    std::optional<platform::async::Completion<void>> configured_;
    std::chrono::milliseconds duration_{0};
    std::chrono::milliseconds position_{0};
    bool playing_ = false;
    bool dragging_ = false;
    bool preparing_ = false;
    bool atEnd_ = false;

    QToolButton* button_;
    platform::ui::CircularSpinner* spinner_;
    Waveform* waveform_;
    QSlider* slider_;
    QLabel* positionLabel_;
    QLabel* durationLabel_;
    platform::async::Lifetime lifetime_;
};

}  // namespace tandrell::chat::screens
