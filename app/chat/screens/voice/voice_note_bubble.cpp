/*
 * A widget that plays one voice note, with a waveform, a seek slider and two time labels beside
 * its button. Clicks, slider moves and player signals change a few state fields, and refresh()
 * then brings the controls in line with them. The first press makes the player, waits until
 * configurePlayer() has opened the source and the player is playable, and only then plays; later
 * presses reuse that player. These steps are coroutines, so after a wait they consult a lifetime
 * token and `player_`: the widget may have gone, or setInputs() may have dropped the player
 * meanwhile.
 */
#include "chat/screens/voice/voice_note_bubble.h"

#include "chat/screens/media/chat_media.h"

#include "chat/screens/voice/voice_note_cache.h"
#include "chat/screens/voice/voice_waveform.h"
#include "platform/async/spawn.h"
#include "platform/async/time_limit.h"
#include "platform/ui/circular_spinner.h"
#include "platform/ui/svg_icon.h"
#include "shell/theme/app_colors_context.h"

#include <QCoro/QCoroTimer>
#include <QtCore/QDebug>
#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace tandrell::chat::screens {

using namespace std::chrono_literals;

namespace {

constexpr int kButtonSize = 40;
constexpr int kIconSize = 24;

void debugLine(const QString& prefix, const std::exception& error) {
    qDebug().noquote() << prefix + QString::fromUtf8(error.what());
}

}  // namespace

// Repaints only when its inputs change.
class VoiceNoteBubble::Waveform : public QWidget {
public:
    explicit Waveform(QWidget* parent) : QWidget(parent) { setFixedHeight(kWaveformHeight); }
    void set(const std::vector<double>& bars, double progress, QColor played, QColor unplayed) {
        // refresh() hands over the values at each position report, so unchanged ones must not cost
        // a repaint.
        if (bars == bars_ && progress == progress_ && played == played_ && unplayed == unplayed_)
            return;
        bars_ = bars;
        progress_ = progress;
        played_ = played;
        unplayed_ = unplayed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Fills from the start side, like the slider below it.
        if (layoutDirection() == Qt::RightToLeft) {
            // Maps x to width - x: in a widget 200 wide, what is painted at 20 lands at 180, so
            // the played part grows from the right.
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        paintVoiceWaveform(painter, QRectF(rect()), bars_, progress_, played_, unplayed_);
    }

private:
    std::vector<double> bars_;
    // Outside the 0 to 1 that progress() returns, so the first set() is sure to differ and
    // repaint.
    double progress_ = -1;
    QColor played_, unplayed_;
};

// The bars are computed from the members, as the parameters have been moved from by then; `url_`
// and `localPath_` must therefore stay declared before `bars_`.
VoiceNoteBubble::VoiceNoteBubble(QString url, std::optional<QString> localPath, bool isMine, QColor textColor,
                                 QWidget* parent, VoiceNoteBubbleServices services)
    : QWidget(parent),
      url_(std::move(url)),
      localPath_(std::move(localPath)),
      isMine_(isMine),
      textColor_(textColor),
      services_(std::move(services)),
      bars_(voiceWaveformBars(localPath_, url_)),
      button_(new QToolButton(this)),
      spinner_(new platform::ui::CircularSpinner(Qt::gray, 2.5, kButtonSize - 12, this)),
      waveform_(new Waveform(this)),
      slider_(new QSlider(Qt::Horizontal, this)),
      positionLabel_(new QLabel(this)),
      durationLabel_(new QLabel(this)) {
    if (!services_.makePlayer)
        services_.makePlayer = makeMediaVoicePlayer;
    button_->setFixedSize(kButtonSize, kButtonSize);
    button_->setIconSize(QSize(kIconSize, kIconSize));
    button_->setAutoRaise(true);
    button_->setCursor(Qt::PointingHandCursor);
    auto* buttonBox = new QWidget(this);
    buttonBox->setFixedSize(kButtonSize, kButtonSize);
    auto* stack = new QStackedLayout(buttonBox);
    // Keeps the button and the spinner visible together; the default mode would show just one of
    // them. refresh() then hides or shows the spinner.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(button_);
    stack->addWidget(spinner_);
    stack->setAlignment(spinner_, Qt::AlignCenter);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    times->addWidget(positionLabel_);
    times->addStretch();
    times->addWidget(durationLabel_);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(waveform_);
    column->addWidget(slider_);
    column->addLayout(times);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(buttonBox, 0, Qt::AlignVCenter);
    row->addLayout(column, 1);

    connect(button_, &QToolButton::clicked, this, &VoiceNoteBubble::togglePlayback);
    connect(slider_, &QSlider::sliderPressed, this, [this] { dragging_ = true; });
    // Only a drag by the user counts here. It moves the shown position at once, while the player
    // is left alone until the release.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!dragging_)
            return;
        position_ = std::chrono::milliseconds(value);
        refresh();
    });
    // One seek per drag, to the final value. The player may be missing if the inputs changed
    // during the drag.
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        dragging_ = false;
        if (player_)
            player_->seek(std::chrono::milliseconds(slider_->value()));
    });
    kickOffPrefetch();
    refresh();
}

VoiceNoteBubble::~VoiceNoteBubble() {
    // Coroutines still suspended find their token gone when they resume and leave without touching
    // the members.
    lifetime_.end();
}

VoiceNoteCache& VoiceNoteBubble::cache() const {
    return services_.cache ? *services_.cache : VoiceNoteCache::instance();
}

void VoiceNoteBubble::setInputs(QString url, std::optional<QString> localPath) {
    // The thread calls this each time it places the row, on every scroll step; without the early
    // return, scrolling would stop the playback.
    if (url == url_ && localPath == localPath_)
        return;
    url_ = std::move(url);
    localPath_ = std::move(localPath);
    resetPlayer();
    bars_ = voiceWaveformBars(localPath_, url_);
    kickOffPrefetch();
    refresh();
}

void VoiceNoteBubble::setTextColor(QColor color) {
    if (color == textColor_)
        return;
    textColor_ = color;
    refresh();
}

// Only a note without a local file is fetched ahead. configurePlayer() later asks the same cache
// for the same URL.
void VoiceNoteBubble::kickOffPrefetch() {
    if ((!localPath_ || localPath_->isEmpty()) && !url_.isEmpty())
        platform::async::spawn(cache().prefetch(url_), "voice note prefetch");
}

// Returns to the state before the first press. Clearing `configured_` along with the player
// matters: the next player needs a completion of its own, not one that has already succeeded.
void VoiceNoteBubble::resetPlayer() {
    if (player_)
        player_->stop();
    player_.reset();
    configured_.reset();
    position_ = duration_ = 0ms;
    playing_ = dragging_ = preparing_ = atEnd_ = false;
}

// Once a player exists the note is not idle, even when paused or played to its end; only new
// inputs make it so again. ThreadVoiceNotes deletes off-screen notes by this answer, so a position
// worth keeping must make it false.
bool VoiceNoteBubble::idle() const {
    return !player_ && !preparing_ && !playing_ && !dragging_ && position_ == 0ms && duration_ == 0ms;
}

bool VoiceNoteBubble::shownPlaying() const {
    if (preparing_)
        return false;
    if (!player_)
        return playing_;
    // Either is enough: `playing_` is set before play() is called, so the pause icon shows without
    // waiting for the player to report.
    return player_->playing() || playing_;
}

// With 7'000 of 14'000 ms this gives 0.5. An unknown duration gives 0 rather than a division by
// zero, and a position past the end is held at 1.
double VoiceNoteBubble::progress() const {
    if (duration_.count() <= 0)
        return 0;
    return std::clamp(double(position_.count()) / double(duration_.count()), 0.0, 1.0);
}

QString VoiceNoteBubble::positionText() const {
    return formatMinutesSeconds(position_);
}
QString VoiceNoteBubble::durationText() const {
    return formatMinutesSeconds(duration_);
}

QSize VoiceNoteBubble::minimumSizeHint() const {
    QSize hint = QWidget::minimumSizeHint();
    return {std::max(kMinimumWidth, hint.width()), hint.height()};
}

QSize VoiceNoteBubble::sizeHint() const {
    QSize hint = QWidget::sizeHint();
    return {std::max(kMinimumWidth, hint.width()), hint.height()};
}

void VoiceNoteBubble::changeEvent(QEvent* event) {
    // The theme, the icon and the slider's style are worked out in refresh(), so whatever may
    // change the theme or the direction has to run it again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::LayoutDirectionChange)
        refresh();
    QWidget::changeEvent(event);
}

void VoiceNoteBubble::togglePlayback() {
    if (preparing_)
        return;
    if (shownPlaying()) {
        player_->pause();
        // Cleared here as well, since shownPlaying() would otherwise stay true. It also keeps
        // retryDroppedPlay() from restarting a note paused during its delay.
        playing_ = false;
        refresh();
        return;
    }
    platform::async::spawn(startPlayback(), "voice note playback");
}

// Shows the spinner until the player can play, then switches to the pause icon. `preparing_`
// blocks further presses meanwhile, so it must be cleared on success and on failure alike.
QCoro::Task<void> VoiceNoteBubble::startPlayback() {
    auto alive = lifetime_.token();
    preparing_ = true;
    refresh();
    try {
        // After a pause the player and its finished completion are still there, so the source is
        // opened once per player.
        if (!player_) {
            player_ = services_.makePlayer();
            configured_.emplace();
            platform::async::spawn(configurePlayer(player_.get(), *configured_), "voice note player set-up");
        }
        // A local copy, because resetPlayer() may clear `configured_` while this waits on it.
        const platform::async::Completion<void> configured = *configured_;
        QCoro::Task<void> configuring = configured.wait();
        co_await configuring;
        if (alive.gone("voice note set-up") || !player_)
            co_return;
        VoicePlayer* player = player_.get();
        QCoro::Task<void> playable = waitUntilPlayable(player);
        co_await playable;
        if (alive.gone("voice note ready") || player_.get() != player)
            co_return;
        preparing_ = false;
        // Set before play(), which may emit stateChanged at once: the handler writes `playing_`
        // too, and its report must come last.
        playing_ = true;
        refresh();
        player->play();
        platform::async::spawn(retryDroppedPlay(player), "voice note play retry");
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("VoiceNoteBubble: play failed – "), e);
        if (!alive)
            co_return;
        preparing_ = false;
        playing_ = false;
        refresh();
    }
}

// Opens the local file if there is one, else the cached copy of the URL. `done` has to succeed
// after a failed load and on the early exit too, or startPlayback() would wait on it with the
// spinner showing.
QCoro::Task<void> VoiceNoteBubble::configurePlayer(VoicePlayer* player,
                                                   platform::async::Completion<void> done) {
    auto alive = lifetime_.token();
    try {
        QUrl source;
        if (localPath_ && !localPath_->isEmpty()) {
            source = QUrl::fromLocalFile(*localPath_);
        } else if (!url_.isEmpty()) {
            QCoro::Task<std::optional<QString>> fetching = cache().prefetch(url_);
            const std::optional<QString> path = co_await fetching;
            if (alive.gone("voice note fetch") || player_.get() != player) {
                done.succeed();
                co_return;
            }
            // When the cache has no file to offer, the player streams from the URL itself.
            source = path ? QUrl::fromLocalFile(*path) : QUrl(url_);
        }
        QCoro::Task<void> opening = player->open(source);
        co_await opening;
    } catch (const std::exception& e) {
        debugLine(QStringLiteral("VoiceNoteBubble: failed to load audio – "), e);
    }
    // Reached after a failed load as well. The signals are connected only now, so whatever was
    // reported during the open was missed and the duration is read directly.
    if (alive && player_.get() == player) {
        duration_ = std::max(0ms, player->duration());
        subscribe(player);
        refresh();
    }
    done.succeed();
}

// Called once for each player; a second call would handle every signal twice. The connections end
// with the player or with the bubble, whichever goes first.
void VoiceNoteBubble::subscribe(VoicePlayer* player) {
    connect(player, &VoicePlayer::positionChanged, this, [this](std::chrono::milliseconds position) {
        // While the user drags, the player's reports would pull the shown position back.
        if (dragging_)
            return;
        position_ = position;
        refresh();
    });
    connect(player, &VoicePlayer::durationChanged, this, [this](std::chrono::milliseconds duration) {
        duration_ = std::max(0ms, duration);
        refresh();
    });
    connect(player, &VoicePlayer::stateChanged, this,
            [this, player](bool playing, VoicePlayer::Processing state) {
                // Pausing at the end reports the end again: handle it once per arrival.
                const bool arrived = state == VoicePlayer::Processing::completed && !atEnd_;
                // Updated before pause() and seek(), which may emit stateChanged from inside this
                // handler. Such a nested completed report then finds the flag set and does not
                // rewind again. Any other state clears it, so the next end counts as a new
                // arrival.
                atEnd_ = state == VoicePlayer::Processing::completed;
                if (arrived) {
                    player->pause();
                    player->seek(0ms);
                    playing_ = false;
                    // Written after the seek, so a late position report from it cannot remain; the
                    // next press starts from the beginning.
                    position_ = 0ms;
                } else {
                    playing_ = playing;
                }
                refresh();
            });
}

QCoro::Task<void> VoiceNoteBubble::waitUntilPlayable(VoicePlayer* player) {
    const auto isPlayable = [](VoicePlayer::Processing state) {
        return state == VoicePlayer::Processing::ready || state == VoicePlayer::Processing::completed;
    };
    // Copied because the settle time is read after a wait, when the bubble may be gone. Past that
    // wait neither the bubble nor the player is touched here, and the caller checks both.
    const VoiceNoteTimings timings = services_.timings;
    if (!isPlayable(player->processing())) {
        platform::async::Completion<void> ready;
        // With the player as context the connection needs nothing of the bubble and goes when the
        // player does.
        QObject::connect(player, &VoicePlayer::stateChanged, player,
                         [ready, isPlayable](bool, VoicePlayer::Processing state) mutable {
                             if (isPlayable(state))
                                 ready.succeed();
                         });
        auto waiting = platform::async::withTimeLimit(ready.wait(), timings.playableWait, "voice note ready");
        try {
            co_await waiting;
        } catch (const std::exception&) {
            // Waited long enough; play anyway.
        }
    }
    QCoro::Task<> settling = QCoro::sleepFor(timings.settle);
    co_await settling;
}

// Tries once more if the note should still be playing but the player is not. A pause or the end of
// the note has cleared `playing_` by then, so neither is undone.
QCoro::Task<void> VoiceNoteBubble::retryDroppedPlay(VoicePlayer* player) {
    auto alive = lifetime_.token();
    QCoro::Task<> waiting = QCoro::sleepFor(services_.timings.retry);
    co_await waiting;
    if (!alive || player_.get() != player || !playing_ || player->playing())
        co_return;
    qDebug().noquote() << QStringLiteral("VoiceNoteBubble: first play() was dropped on Windows, retrying");
    player->play();
}

// Derives the look of the controls from the state fields and can be called at any time. Code that
// changes one of those fields has to call it afterwards, as nothing else updates the button, the
// waveform, the slider and the labels.
void VoiceNoteBubble::refresh() {
    const auto& theme = shell::AppColorsContext::themeOrLight(this);
    const QColor played = isMine_ ? theme.colorScheme.primary : theme.colorScheme.secondary;
    QColor unplayed = textColor_;
    unplayed.setAlphaF(0.3);
    const bool showPlaying = shownPlaying();
    button_->setEnabled(!preparing_);
    button_->setIcon(preparing_ ? QIcon()
                                : platform::ui::SvgIcon::icon(
                                      showPlaying ? QStringLiteral(":/icons/filled_pause.svg")
                                                  : QStringLiteral(":/icons/filled_play_arrow.svg"),
                                      theme.colors.mutedIcon(), kIconSize));
    button_->setToolTip(QString());
    spinner_->setVisible(preparing_);
    spinner_->setColor(played);
    waveform_->set(bars_, progress(), played, unplayed);
    {
        // A new range or value would emit valueChanged, which during a drag calls refresh() again.
        const QSignalBlocker quiet(slider_);
        // QSlider counts in int; a longer duration in milliseconds is cut to the largest one.
        const auto d = int(std::min<qint64>(duration_.count(), std::numeric_limits<int>::max()));
        slider_->setEnabled(d > 0);
        // With no duration yet the range is 0 to 1 with the value at 0, so the disabled handle
        // rests at the start.
        slider_->setRange(0, d > 0 ? d : 1);
        // During a drag the slider leads and `position_` follows it, so its value is not written
        // back.
        if (!dragging_)
            slider_->setValue(d > 0 ? int(std::clamp<qint64>(position_.count(), 0, d)) : 0);
        // The style sheet's sub-page is the groove left of the handle whatever the direction: right to left
        // the played part is the one on the right.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const QString sliderStyle =
            QStringLiteral(
                "QSlider::groove:horizontal{height:3px;background:%2;border-radius:1px}"
                "QSlider::%3:horizontal{background:%1;border-radius:1px}"
                "QSlider::handle:horizontal{background:%1;width:12px;height:12px;margin:-5px "
                "0;border-radius:6px}")
                .arg(shell::cssColor(played), shell::cssColor(unplayed),
                     rtl ? QStringLiteral("add-page") : QStringLiteral("sub-page"));
        // Setting a style sheet makes Qt restyle the widget, too much work for each position
        // report, so it is done only when the text differs.
        if (slider_->styleSheet() != sliderStyle)
            slider_->setStyleSheet(sliderStyle);
    }
    const QString timeStyle = QStringLiteral("color:%1;font-size:11px").arg(shell::cssColor(textColor_));
    for (QLabel* label : {positionLabel_, durationLabel_}) {
        if (label->styleSheet() != timeStyle)
            label->setStyleSheet(timeStyle);
    }
    positionLabel_->setText(positionText());
    durationLabel_->setText(durationText());
    // Sent on every refresh, whether or not anything visible changed.
    Q_EMIT changed();
}

}  // namespace tandrell::chat::screens
