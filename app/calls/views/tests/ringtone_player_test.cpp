// The ringtone asset through Qt Multimedia: it decodes to its end, and the player loads it, and a stop
// while it loads leaves nothing playing. Run once per media back end (QT_MEDIA_BACKEND).
#include "calls/views/ringtone_player.h"

#include "testing/support/wait_for.h"

#include <QAudioDecoder>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tandrell::calls {
namespace {

using tandrell::testkit::waitUntil;

TEST(RingtoneAssetTest, DecodesToItsEndIntoASink) {
    QFile asset(kRingtoneAsset);
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly)) << asset.errorString().toStdString();
    QAudioDecoder decoder;
    decoder.setSourceDevice(&asset);
    qint64 decodedUs = 0;
    bool finished = false;
    QString error;
    QObject::connect(&decoder, &QAudioDecoder::bufferReady, [&] { decodedUs += decoder.read().duration(); });
    QObject::connect(&decoder, &QAudioDecoder::finished, [&] { finished = true; });
    QObject::connect(&decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error),
                     [&](QAudioDecoder::Error) { error = decoder.errorString(); });
    decoder.start();
    ASSERT_TRUE(waitUntil([&] { return finished || !error.isEmpty(); }));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Two rings and a pause: two seconds of sound.
    EXPECT_GT(decodedUs, 1'800'000);
    EXPECT_LT(decodedUs, 2'300'000);
}

TEST(RingtonePlayerTest, LoadsTheAssetAndStops) {
    std::unique_ptr<RingtonePlayer> player = makeMediaRingtonePlayer();
    tandrell::testkit::waitFor(player->load(kRingtoneAsset));
    player->setLoopOne();
    player->stop();
}

TEST(RingtonePlayerTest, AMissingAssetFailsTheLoad) {
    std::unique_ptr<RingtonePlayer> player = makeMediaRingtonePlayer();
    EXPECT_THROW(tandrell::testkit::waitFor(player->load(QStringLiteral(":/no/such/ringtone.mp3"))),
                 std::runtime_error);
}

TEST(RingtonePlayerTest, AStopWhileLoadingEndsTheLoadWithoutPlaying) {
    std::unique_ptr<RingtonePlayer> player = makeMediaRingtonePlayer();
    QCoro::Task<void> loading = player->load(kRingtoneAsset);
    player->stop();
    EXPECT_THROW(tandrell::testkit::waitFor(std::move(loading)), std::runtime_error);
}

}  // namespace
}  // namespace tandrell::calls
