/*
 * Renders two voice notes and a recording strip into a window for three scenes, saves a picture of
 * each and reads pixels back from the file. One note is left idle and the other is started through
 * its own button, so the real start-up path of the bubble runs against a player that holds still.
 * Halfway through its length, that player gives a played part whose edge is known in advance. The
 * colour checks then work from the bar's geometry and the expected progress, without a stored
 * reference image.
 */
#include "chat/screens/voice/recording_strip.h"
#include "chat/screens/voice/voice_note_bubble.h"
#include "chat/screens/voice/voice_note_cache.h"

#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

namespace tandrell::chat::screens {
namespace {

namespace tt = tandrell::testkit;
using namespace std::chrono_literals;
using shell::testkit::Scene;

// Plays at once and stays at the position it is moved to.
class StillPlayer : public VoicePlayer {
public:
    // Completes without suspending and never looks at the source, so the paths given to the
    // bubbles need not exist.
    QCoro::Task<void> open(QUrl) override { co_return; }
    // The bubble has subscribed by the time it calls this, so both signals reach it: the first
    // confirms playing, the second moves it to 7'000 of 14'000 ms, a progress of 0.5.
    void play() override {
        playing_ = true;
        Q_EMIT stateChanged(true, Processing::ready);
        Q_EMIT positionChanged(7'000ms);
    }
    void pause() override { playing_ = false; }
    void seek(std::chrono::milliseconds) override {}
    void stop() override {}
    bool playing() const override { return playing_; }
    // Ready from the start, so the bubble skips its time-limited wait and only sits out the settle
    // delay.
    Processing processing() const override { return Processing::ready; }
    std::chrono::milliseconds duration() const override { return 14'000ms; }

private:
    bool playing_ = false;
};

TEST(VoiceScreenshots, NotesIdlePlayingAndTheRecordingStrip) {
    shell::FallbackTranslations::preload();
    // Declared first and so destroyed last, after the cache and the fetcher that were given its
    // path.
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher(folder.path());
    VoiceNoteCache cache(fetcher, folder.path());
    for (const Scene scene : {Scene{}, Scene{.dark = true}, Scene{.rightToLeft = true}}) {
        SCOPED_TRACE(scene.suffix().toStdString());
        VoiceNoteBubble* idle = nullptr;
        VoiceNoteBubble* playing = nullptr;
        RecordingStrip* strip = nullptr;
        // The builder has to run within this call: it fills the three pointers that the steps
        // below dereference.
        QWidget* root = shell::testkit::sceneRoot(
            scene,
            [&](QWidget* context) {
                auto* page = new QWidget(context);
                auto* column = new QVBoxLayout(page);
                VoiceNoteBubbleServices services;
                services.cache = &cache;
                services.makePlayer = [] {
                    return std::make_unique<StillPlayer>();
                };
                services.timings = {.playableWait = 10ms, .settle = 1ms, .retry = 1ms};
                const QColor text = scene.theme().colors.textPrimary;
                // A local path means that no prefetch is started. The flag after it picks the
                // played colour: secondary for false, primary for true.
                idle = new VoiceNoteBubble(QString(), QStringLiteral("/tmp/idle.m4a"), false, text, page,
                                           services);
                column->addWidget(idle);
                playing = new VoiceNoteBubble(QString(), QStringLiteral("/tmp/mine.m4a"), true, text, page,
                                              services);
                column->addWidget(playing);
                strip = new RecordingStrip(page);
                // The counter drops the fraction: 7'400 ms reads 00:07.
                strip->setDuration(7'400ms);
                column->addWidget(strip);
                column->addStretch();
                return page;
            },
            {480, 300});
        root->show();
        playing->playButton()->click();
        // The click only starts a coroutine; play() comes after the settle delay, so the result
        // has to be waited for.
        ASSERT_TRUE(tt::waitUntil([&] { return playing->shownPlaying() && playing->position() == 7'000ms; }));
        EXPECT_EQ(strip->counterText(), QStringLiteral("00:07"));
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("voice_notes") + scene.suffix());
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull());
        // Along each note's bar: the played colour from the reading start up to the position, none beyond.
        const auto& colors = scene.theme().colorScheme;
        struct Note {
            const char* name;
            VoiceNoteBubble* bubble;
            QColor played;
            double progress;
        };
        for (const Note& note :
             {Note{"idle", idle, colors.secondary, 0.0}, Note{"half played", playing, colors.primary, 0.5}}) {
            SCOPED_TRACE(note.name);
            const QRect bar(note.bubble->slider()->mapTo(root, QPoint(0, 0)), note.bubble->slider()->size());
            // The samples keep away from the middle, where the handle of the half-played note
            // sits.
            for (const double along : {0.2, 0.35, 0.65, 0.8}) {
                // Right to left the start is the right end: at 0.65 of the bar the distance from
                // the start is 0.35, below 0.5 and so played, while at 0.2 it is 0.8 and unplayed.
                const double fromStart = scene.rightToLeft ? 1.0 - along : along;
                const QPoint at(bar.left() + int(along * bar.width()), bar.center().y());
                EXPECT_EQ(shell::testkit::alike(shot.pixelColor(at), note.played, 30),
                          fromStart < note.progress)
                    << "at " << along << " of the bar";
            }
        }
        // The bubbles go with their window, while the cache they point to is still alive.
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
