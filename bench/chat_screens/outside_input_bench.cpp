// Other people's worst input in the open conversation, over the real chat engine and the API double, in a
// 1280 x 800 window: a "```cpp" block of 20 KiB of letters (the highlighter's patterns take seconds over
// it) and a picture of 36,000 x 35,968 pixels in some 5 MB, among 60 ordinary messages. A heartbeat timer
// on the UI thread (every millisecond) records the gaps between its beats while the conversation is opened
// as the chats page opens one (selected, then a conversation screen of its own loads the newest page) and
// scrolled up and down, 120 px a frame for some four seconds, events running between frames. Printed for
// that conversation, for the block alone and the picture alone and, as the baseline, for one of ordinary
// messages only (all after a first one that warms fonts and the highlighter up): the longest gap (the longest
// UI-thread stall), the 99th percentile, the number of beats and the rows shown; the goal is 16 ms.

#include "bench/chat_screens/outside_input_bench.h"

#include "bench/chat/conversation_window.h"
#include "bench/chat/signed_in_client.h"
#include "chat/engine/chat_cubit.h"
#include "chat/screens/conversation/thread_view.h"
#include "chat/screens/formatting/code_highlighter.h"
#include "testing/support/blank_png.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtWidgets/QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace tandrell;
using namespace std::chrono_literals;
using Json = core::models::Json;

constexpr int kOrdinary = 60;
constexpr int kAgent = 900;
constexpr auto kDeadline = 2min;
constexpr auto kFrame = 16ms;
constexpr double kGoalMs = 16;
constexpr int kScrollFrames = 40;  // each way, three times
const QSize kWorstPicture(36000, 35968);

double ms(qint64 nanoseconds) {
    return double(nanoseconds) / 1e6;
}

Json message(int minute, std::string content) {
    const QDateTime start(QDate(2020, 1, 2), QTime(8, 0), Qt::UTC);
    return Json{{"content", std::move(content)},
                {"createdAt", start.addSecs(60 * minute).toString(Qt::ISODateWithMs).toStdString()},
                {"senderAgentId", kAgent},
                {"senderUserName", "Dana Agent"},
                {"messageType", "text"}};
}

void seedOrdinary(testkit::ApiStore& store, int conversation) {
    for (int i = 0; i < kOrdinary; ++i) {
        std::string text = "An ordinary answer " + std::to_string(i) + ", with *bold* and `code`.";
        if (i % 9 == 4)
            text += "\n```js\nconst total = items.reduce((a, b) => a + b.price, 0);\n```";
        store.addMessage(conversation, message(i, text));
    }
}

// Beats every millisecond on the UI thread and keeps the gaps between beats: a gap is how long the thread
// did not get back to its event loop.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { beat(); });
    }
    void start() {
        gaps_.clear();
        clock_.start();
        last_ = 0;
        timer_.start(1);
    }
    std::vector<double> stop() {
        beat();
        timer_.stop();
        return gaps_;
    }

private:
    void beat() {
        const qint64 now = clock_.nsecsElapsed();
        gaps_.push_back(ms(now - last_));
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::vector<double> gaps_;
};

void restOfFrame(const QElapsedTimer& frame) {
    while (frame.elapsed() < kFrame.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

// Opens `conversation` as the chats page does (the selection, then a conversation screen of its own that
// loads the newest page), waits for its rows and scrolls it; with `name`, the heartbeat beats throughout and
// its figures are printed.
void openAndScroll(const char* name, chat::ChatCubit& chat, accounts::AuthCubit& auth, int conversation) {
    Heartbeat heartbeat;
    heartbeat.start();
    chat.selectConversation(chat.state().conversations.at(conversation));
    bench::ConversationWindow shown(chat, auth);
    chat::screens::ThreadView& thread = shown.thread();
    QElapsedTimer frame;
    QElapsedTimer opened;
    opened.start();
    while (thread.threadModel().rowCount() < 30 && opened.elapsed() < kDeadline.count() * 1000) {
        frame.start();
        restOfFrame(frame);
    }
    QScrollBar* bar = thread.verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        for (int step = 0; step < 2 * kScrollFrames; ++step) {
            frame.start();
            bar->setValue(bar->value() + (step < kScrollFrames ? -120 : 120));
            restOfFrame(frame);
        }
    }
    std::vector<double> gaps = heartbeat.stop();
    if (!name)
        return;
    std::sort(gaps.begin(), gaps.end());
    const double longest = gaps.empty() ? 0 : gaps.back();
    const double p99 =
        gaps.empty() ? 0 : gaps[std::min(gaps.size() - 1, std::size_t(0.99 * double(gaps.size())))];
    std::printf(
        "%-36s longest UI-thread stall %8.1f ms   p99 %5.1f ms   (%zu beats, %d rows; goal %.0f ms: %s)\n",
        name, longest, p99, gaps.size(), thread.threadModel().rowCount(), kGoalMs,
        longest <= kGoalMs ? "met" : "missed");
}

}  // namespace

void benchOutsideInput() {
    bench::SignedInClient stack;
    auto& store = stack.server.store();
    const auto conversation = [&](const char* title) {
        const int id = store.addConversation(QString::fromLatin1(title), {stack.account}, {kAgent});
        seedOrdinary(store, id);
        return id;
    };
    const int start = conversation("Start");
    const int ordinary = conversation("Ordinary");
    const int outside = conversation("Outside input");
    const int codeOnly = conversation("Code");
    const int pictureOnly = conversation("Picture");

    QElapsedTimer clock;
    clock.start();
    const QByteArray picture = testkit::blankPng(kWorstPicture);
    std::printf("worst picture: %d x %d pixels in %lld bytes (made in %.0f ms)\n", kWorstPicture.width(),
                kWorstPicture.height(), static_cast<long long>(picture.size()), ms(clock.nsecsElapsed()));
    // Each conversation has its own block and address, so that nothing one opening learnt serves the next.
    const auto addCode = [&](int id, char letter) {
        store.addMessage(id, message(kOrdinary, "```cpp\n" + std::string(20 * 1024, letter) + "\n```"));
    };
    const auto addPicture = [&](int id, const QString& name) {
        const QString path = QStringLiteral("pics/") + name;
        stack.server.media().put(path, {picture, "image/png"});
        Json media = message(kOrdinary + 1, "");
        media["messageType"] = "media";
        media["media"] = Json::array(
            {Json{{"name", name.toStdString()},
                  {"type", "image"},
                  {"fileUrl", ""},
                  {"mimeType", "image/png"},
                  {"uploadName", ""},
                  {"url", (stack.server.baseUrl() + testkit::MediaFiles::path(path)).toStdString()}}});
        store.addMessage(id, media);
    };
    addCode(outside, 'a');
    addPicture(outside, QStringLiteral("worst.png"));
    addCode(codeOnly, 'b');
    addPicture(pictureOnly, QStringLiteral("worst-alone.png"));
    for (const int id : {outside, codeOnly, pictureOnly})
        store.addMessage(id, message(kOrdinary + 2, "That is all I have."));

    stack.signIn();
    chat::ChatCubit chat(*stack.auth, stack.repository, stack.logger);
    for (const int id : {start, ordinary, outside, codeOnly, pictureOnly})
        testkit::waitFor(chat.updateConversation(id), kDeadline);
    // Warmed up (fonts, the highlighter's library) by a first conversation of ordinary messages.
    openAndScroll(nullptr, chat, *stack.auth, start);
    openAndScroll("open + scroll, ordinary messages", chat, *stack.auth, ordinary);
    openAndScroll("open + scroll, worst code + picture", chat, *stack.auth, outside);
    openAndScroll("  the code block alone", chat, *stack.auth, codeOnly);
    openAndScroll("  the picture alone", chat, *stack.auth, pictureOnly);
    std::printf(
        "  (each picture asked once: %s; code runs abandoned and still going: %d)\n",
        stack.server.requestsTo(testkit::MediaFiles::path(QStringLiteral("pics/worst.png"))).size() == 1 &&
                stack.server.requestsTo(testkit::MediaFiles::path(QStringLiteral("pics/worst-alone.png")))
                        .size() == 1
            ? "yes"
            : "no",
        chat::screens::CodeHighlighter::instance().abandonedRunning());
}
