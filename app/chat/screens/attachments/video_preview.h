#pragma once

#include "chat/screens/attachments/preview_frame.h"

#include <QCoro/QCoroTask>
#include <QtGui/QImage>

#include <chrono>
#include <optional>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QStackedLayout;
class QVideoSink;

namespace platform::ui {
class CircularSpinner;
}

namespace tandrell::chat::screens {

class VideoCache;

// The video frame painted letter-boxed on black.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);
    void setFrame(QImage frame);
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame_;
};

// A video full screen: a spinner while it is fetched into the video cache and opened, with how much has
// arrived ("12.5 MB / 40.0 MB"), then the picture with our own controls (play/pause, a seek slider, the
// times); a failed load shows "Could not load video." with a retry. A remote video (no local path) can be
// saved into Downloads.
class VideoPreview : public PreviewFrame {
    Q_OBJECT
public:
    // How long opening a fetched file may take before it counts as failed.
    static constexpr std::chrono::milliseconds kOpenTimeLimit{20'000};

    VideoPreview(QString url, std::optional<QString> localPath, PreviewServices services = {},
                 QWidget* parent = nullptr, VideoCache* cache = nullptr);
    ~VideoPreview() override;

    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<QString>& cachedFilePath() const { return cachedFilePath_; }
    QMediaPlayer* player() const { return player_; }
    VideoSurface* surface() const { return surface_; }
    QWidget* retryButton() const { return retry_; }
    QWidget* playButton() const { return play_; }
    // How much of the fetch has arrived; empty before the first bytes and for local files.
    QString progressText() const;
    QSlider* slider() const { return slider_; }
    QString timeText() const;
    std::chrono::milliseconds openTimeLimit = kOpenTimeLimit;

    // Fetches and opens the video; playback starts at once.
    QCoro::Task<void> load();
    void togglePlayback();
    // Moves playback to `position` (milliseconds), playing on when it played.
    void seek(qint64 position);

Q_SIGNALS:
    void loadFinished();

protected:
    QCoro::Task<std::optional<QString>> saveInto(QString folder) override;

private:
    QCoro::Task<QString> fileToPlay();
    void showProgress(qint64 received, qint64 total);
    QCoro::Task<void> open(QString path);
    void releasePlayer();
    void reload(qint64 position, bool play);
    void resumeReload();
    void showState();
    void updateControls();
    QWidget* buildError();
    QWidget* buildPlayer();

    QString url_;
    std::optional<QString> localPath_;
    VideoCache* cache_;
    std::unique_ptr<VideoCache> ownCache_;
    bool loading_ = true;
    std::optional<QString> errorText_;
    std::optional<QString> cachedFilePath_;
    QMediaPlayer* player_ = nullptr;
    QVideoSink* sink_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QStackedLayout* pages_ = nullptr;
    platform::ui::CircularSpinner* spinner_ = nullptr;
    QLabel* progress_ = nullptr;
    VideoSurface* surface_ = nullptr;
    QWidget* error_ = nullptr;
    QWidget* playerPage_ = nullptr;
    QWidget* retry_ = nullptr;
    QWidget* play_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* time_ = nullptr;
    bool dragging_ = false;
    // A reload waiting for the file to load: where it goes on from, and whether it plays.
    std::optional<qint64> reloadPosition_;
    bool reloadPlays_ = false;
    // The reload's file has begun loading: the next "loaded" is its own.
    bool reloadLoading_ = false;
    // Paused in the middle of playing, untouched since: the one state that may simply play on.
    bool resumable_ = false;
};

}  // namespace tandrell::chat::screens
