#include "chat/screens/voice/recording_strip.h"
#include "chat/screens/voice/voice_note_bubble.h"
#include "chat/screens/voice/voice_note_cache.h"

#include "shell/i18n/fallback_translations.h"
#include "shell/widgets/tests/screenshot_support.h"
#include "testing/support/wait_for.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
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
    QCoro::Task<void> open(QUrl) override { co_return; }
    void play() override {
        playing_ = true;
        Q_EMIT stateChanged(true, Processing::ready);
        Q_EMIT positionChanged(7'000ms);
    }
    void pause() override { playing_ = false; }
    void seek(std::chrono::milliseconds) override {}
    void stop() override {}
    bool playing() const override { return playing_; }
    Processing processing() const override { return Processing::ready; }
    std::chrono::milliseconds duration() const override { return 14'000ms; }

private:
    bool playing_ = false;
};

TEST(VoiceScreenshots, NotesIdlePlayingAndTheRecordingStrip) {
    shell::FallbackTranslations::preload();
    QTemporaryDir folder;
    platform::ui::MediaFetcher fetcher(folder.path());
    VoiceNoteCache cache(fetcher, folder.path());
    for (const Scene scene : {Scene{}, Scene{.dark = true}, Scene{.rightToLeft = true}}) {
        VoiceNoteBubble* playing = nullptr;
        RecordingStrip* strip = nullptr;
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
                column->addWidget(new VoiceNoteBubble(QString(), QStringLiteral("/tmp/idle.m4a"), false, text,
                                                      page, services));
                playing = new VoiceNoteBubble(QString(), QStringLiteral("/tmp/mine.m4a"), true, text, page,
                                              services);
                column->addWidget(playing);
                strip = new RecordingStrip(page);
                strip->setDuration(7'400ms);
                column->addWidget(strip);
                column->addStretch();
                return page;
            },
            {480, 300});
        root->show();
        playing->playButton()->click();
        ASSERT_TRUE(tt::waitUntil([&] { return playing->shownPlaying() && playing->position() == 7'000ms; }));
        EXPECT_EQ(strip->counterText(), QStringLiteral("00:07"));
        shell::testkit::settle();
        const QString path =
            shell::testkit::saveScreenshot(root, QStringLiteral("voice_notes") + scene.suffix());
        EXPECT_TRUE(QFileInfo::exists(path));
        delete root;
    }
}

}  // namespace
}  // namespace tandrell::chat::screens
