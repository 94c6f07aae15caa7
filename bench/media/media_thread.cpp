// A thread of 200 media tiles: 200 agent messages, each with one attachment in turn a picture (800 x 536
// PNG), a video with its still, a voice note and a PDF document, every one at an address of its own at the
// API double, loaded by the real chat engine into the conversation screen of a 1280 x 800 window. Printed:
// the frame time of scrolling from the bottom to the top while the tiles fetch what they show (pictures,
// stills, voice notes, documents), then from the top to the bottom with everything fetched, and the resident
// memory at rest after them.

#include "bench/media/media_bench.h"
#include "bench/support/resident_memory.h"

#include "bench/chat/conversation_window.h"
#include "bench/chat/signed_in_client.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/attachments/attachment_tiles.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/conversation_screen.h"
#include "chat/screens/voice/voice_note_bubble.h"
#include "demo_media.h"
#include "platform/ui/image_loader.h"

#include <QtCore/QBuffer>
#include <QtCore/QElapsedTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>

#include <cstdio>
#include <utility>

namespace tandrell::bench {
namespace {

using namespace std::chrono_literals;
using Json = core::models::Json;

constexpr int kTiles = 200;
constexpr int kAgent = 900;
constexpr int kScrollStep = 120;
constexpr auto kDeadline = 5min;
const QSize kTileSize{400, 268};

QByteArray png(QSize size, int seed) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 120, 230));
    sky.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 160, 200));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor::fromHsv(seed * 53 % 360, 200, 150));
    painter.drawEllipse(QPoint(size.width() / 3, size.height()), size.width() / 2, size.height() / 3);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Seeded {
    int conversation = 0;
    std::vector<QUrl> pictures;  // pictures and stills, shown at the tile's size
    int documents = 0;
};

Seeded seed(SignedInClient& stack, const QByteArray& voiceNote) {
    auto& store = stack.server.store();
    auto& media = stack.server.media();
    Seeded seeded;
    seeded.conversation = store.addConversation(QStringLiteral("Media"), {stack.account}, {kAgent});
    const QByteArray document = testkit::demoDocument(QStringLiteral("Invoice"));
    const QString base = stack.server.baseUrl();
    for (int i = 0; i < kTiles; ++i) {
        const auto at = [&](const QString& name) {
            return base + testkit::MediaFiles::path(name);
        };
        Json item{{"fileUrl", ""}, {"mimeType", ""}, {"uploadName", ""}};
        switch (i % 4) {
            case 0: {
                const QString name = QStringLiteral("pics/p%1.png").arg(i);
                media.put(name, {png({800, 536}, i), "image/png"});
                item["type"] = "image";
                item["name"] = QStringLiteral("p%1.png").arg(i).toStdString();
                item["url"] = at(name).toStdString();
                seeded.pictures.emplace_back(at(name));
                break;
            }
            case 1: {
                const QString still = QStringLiteral("stills/s%1.png").arg(i);
                media.put(still, {png(kTileSize, i), "image/png"});
                item["type"] = "video";
                item["name"] = QStringLiteral("clip%1.webm").arg(i).toStdString();
                item["url"] = at(QStringLiteral("clips/clip%1.webm").arg(i)).toStdString();
                item["thumbnailUrl"] = at(still).toStdString();
                seeded.pictures.emplace_back(at(still));
                break;
            }
            case 2: {
                const QString name = QStringLiteral("notes/n%1.m4a").arg(i);
                media.put(name, {voiceNote, "audio/mp4"});
                item["type"] = "audio";
                item["name"] = QStringLiteral("n%1.m4a").arg(i).toStdString();
                item["url"] = at(name).toStdString();
                break;
            }
            default: {
                const QString name = QStringLiteral("docs/invoice-%1.pdf").arg(i);
                media.put(name, {document, "application/pdf"});
                item["type"] = "document";
                item["name"] = QStringLiteral("invoice-%1.pdf").arg(i).toStdString();
                item["url"] = at(name).toStdString();
                ++seeded.documents;
                break;
            }
        }
        store.addMessage(seeded.conversation, Json{{"content", ""},
                                                   {"createdAt", QStringLiteral("2024-05-01T10:%1:%2.000Z")
                                                                     .arg(i / 60, 2, 10, QLatin1Char('0'))
                                                                     .arg(i % 60, 2, 10, QLatin1Char('0'))
                                                                     .toStdString()},
                                                   {"senderAgentId", kAgent},
                                                   {"senderUserName", "Dana Agent"},
                                                   {"messageType", "media"},
                                                   {"media", Json::array({item})}});
    }
    return seeded;
}

int fetchedDocuments(const chat::ChatCubit& chat) {
    int fetched = 0;
    for (const auto& message : chat.state().selectedConversationMessages)
        if (message.media)
            for (const auto& item : *message.media) fetched += item.downloadedFilePath.has_value() ? 1 : 0;
    return fetched;
}

int decodedPictures(const Seeded& seeded) {
    int decoded = 0;
    for (const QUrl& url : seeded.pictures)
        decoded += platform::ui::ImageLoader::instance().cached(url, kTileSize) ? 1 : 0;
    return decoded;
}

// Scrolls by a step a frame until the end, each frame painted; the frame times.
std::vector<double> scroll(chat::screens::ThreadView& thread, int step) {
    std::vector<double> frames;
    QScrollBar* bar = thread.verticalScrollBar();
    QElapsedTimer clock;
    const auto atEnd = [&] {
        return step < 0 ? bar->value() <= bar->minimum() : bar->value() >= bar->maximum();
    };
    while (!atEnd()) {
        clock.restart();
        bar->setValue(bar->value() + step);
        thread.viewport()->repaint();
        frames.push_back(ms(clock.nsecsElapsed()));
        // What the frame started (fetches, players) goes on between frames, as it would.
        QCoreApplication::processEvents();
    }
    return frames;
}

}  // namespace

void benchMediaThread(const QByteArray& voiceNote) {
    SignedInClient stack;
    const Seeded seeded = seed(stack, voiceNote);
    stack.signIn();
    chat::ChatCubit chat(*stack.auth, stack.repository, stack.logger);
    testkit::waitFor(chat.activateConversations(true), kDeadline);
    testkit::waitFor(chat.selectConversationById(seeded.conversation), kDeadline);
    // Every page before the screen shows, so scrolling loads nothing. A page still loading takes no request
    // for the next one, so each waits for the one before.
    const auto pageLoaded = [&chat] {
        return !chat.state().loadingMessages;
    };
    std::size_t before = 0;
    while (chat.state().selectedConversationMessages.size() < std::size_t(kTiles)) {
        testkit::waitUntil(pageLoaded, kDeadline);
        before = chat.state().selectedConversationMessages.size();
        // As the view asks for an older page at the top.
        chat.setLoadingMoreMessages(true);
        testkit::waitFor(chat.loadMessages(), kDeadline);
        chat.setLoadingMoreMessages(false);
        if (chat.state().selectedConversationMessages.size() == before)
            break;
    }

    bench::ConversationWindow shown(chat, *stack.auth);
    chat::screens::ThreadView& thread = shown.thread();
    testkit::waitUntil([&] { return thread.threadModel().rowCount() >= kTiles; }, kDeadline);
    bool settled = false;
    QObject::connect(&thread, &chat::screens::ThreadView::settled, [&] { settled = true; });
    thread.scheduleLayout();
    testkit::waitUntil([&] { return settled; }, kDeadline);
    std::printf("thread of %d rows, %zu messages with one tile each\n", thread.threadModel().rowCount(),
                chat.state().selectedConversationMessages.size());

    printFigures("scroll up, tiles fetching", scroll(thread, -kScrollStep));
    // Every picture asked for and every document fetched; the decoded-image cache is bounded, so some
    // pictures may have left it again.
    testkit::waitUntil(
        [&] {
            for (const QUrl& url : seeded.pictures)
                if (stack.server.requestsTo(url.path()).empty())
                    return false;
            return fetchedDocuments(chat) == seeded.documents;
        },
        kDeadline);
    testkit::waitUntil([] { return false; }, 500ms);  // the last decodes
    const auto players = thread.viewport()->findChildren<chat::screens::VoiceNoteBubble*>();
    std::printf(
        "  (after it: %d of %zu pictures and stills in the decoded cache, %d of %d documents fetched, %zu "
        "viewers, "
        "%lld voice players)\n",
        decodedPictures(seeded), seeded.pictures.size(), fetchedDocuments(chat), seeded.documents,
        shown.screen->attachments()->size(), static_cast<long long>(players.size()));
    printFigures("scroll down, all fetched", scroll(thread, kScrollStep));

    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    std::printf("resident memory after the 200 tiles     %7.1f MiB\n", residentMiB());
    // The screen goes before the engine it watches closes.
    delete std::exchange(shown.screen, nullptr);
    testkit::waitFor(chat.close(), kDeadline);
}

}  // namespace tandrell::bench
