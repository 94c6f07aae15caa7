// Sending a 100 MB picked file from the open conversation, as the window's thread lives it: the time from the
// send to the optimistic message in the thread, and the longest time the event loop could not run (a 1 ms
// heartbeat on the same thread) until that message shows and from then until the server answered; the worst
// of three sends. The real engine and session holder
// against the API double run as its own program, so that its work on the upload is not counted as ours; the
// window's painting is left out.
#include "bench/chat/remote_client.h"
#include "chat/engine/chat_cubit.h"
#include "testing/support/wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace tandrell;

constexpr qint64 kFileBytes = 100LL * 1024 * 1024;
constexpr auto kHeartbeat = std::chrono::milliseconds(1);
constexpr auto kServerStart = std::chrono::seconds(60);
constexpr auto kSendLimit = std::chrono::minutes(5);
const QString kEmail = QStringLiteral("bench@example.test");

// The API double as its own process, with the account and its demo conversations.
class ServerProcess {
public:
    ServerProcess() {
        process_.setProgram(QStringLiteral(TANDRELL_API_SERVER_PROGRAM));
        process_.setArguments(
            {QStringLiteral("--account"), kEmail + QStringLiteral(":pw"), QStringLiteral("--demo-content")});
        process_.start();
        testkit::waitUntil(
            [&] {
                while (process_.canReadLine()) {
                    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("listening "))) {
                        baseUrl_ = line.mid(10);
                    }
                }
                return !baseUrl_.isEmpty();
            },
            kServerStart);
    }
    ~ServerProcess() {
        process_.kill();
        process_.waitForFinished();
    }
    QString baseUrl() const { return baseUrl_; }

private:
    QProcess process_;
    QString baseUrl_;
};

// The signed-in client with its first conversation open.
struct Client : bench::RemoteClient {
    bool open(const QString& baseUrl) {
        signIn(baseUrl, kEmail.toStdString(), "pw");
        testkit::waitFor(chat->activateConversations(true));
        if (chat->state().conversations.empty()) {
            return false;
        }
        chat->selectConversation(chat->state().conversations.begin()->second);
        testkit::waitFor(chat->loadMessages());
        return true;
    }
};

// The longest gap between two beats of a timer on this thread, less the beat itself.
class Heartbeat {
public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start(kHeartbeat);
    }
    // The longest stall so far; the next one is measured from here.
    double takeLongestStallMs() {
        longest_ = std::max(longest_, clock_.restart());
        const double stall = double(std::max<qint64>(0, longest_ - kHeartbeat.count()));
        longest_ = 0;
        return stall;
    }
    void stop() { timer_.stop(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

bool writeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QByteArray block(1024 * 1024, 'x');
    for (qint64 written = 0; written < kFileBytes; written += block.size()) {
        file.write(block);
    }
    return file.error() == QFileDevice::NoError;
}

void BM_SendLargeFile(benchmark::State& state) {
    ServerProcess server;
    Client client;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("large.bin"));
    if (server.baseUrl().isEmpty() || !client.open(server.baseUrl()) || !writeFile(path)) {
        state.SkipWithError("no signed-in client with an open conversation and the file");
        return;
    }
    chat::ChatCubit& chat = *client.chat;
    const std::int64_t conversationId = chat.state().selectedConversation->id;
    double shownMs = 0;
    double stallToShownMs = 0;
    double stallAfterShownMs = 0;
    double answeredMs = 0;
    for (auto _ : state) {
        const std::size_t before = chat.state().selectedConversationMessages.size();
        Heartbeat heartbeat;
        QElapsedTimer clock;
        std::optional<qint64> shownAt;
        double stallToShown = 0;
        auto watch = chat.listen([&](const chat::ChatState& s) {
            if (!shownAt && s.selectedConversationMessages.size() > before) {
                shownAt = clock.elapsed();
                stallToShown = heartbeat.takeLongestStallMs();
            }
        });
        heartbeat.start();
        clock.start();
        std::vector<chat::PickedFile> files{{path, QStringLiteral("large.bin"), kFileBytes, std::nullopt}};
        QCoro::Task<void> sending = chat.sendChatMessage("", conversationId, files);
        testkit::waitFor(std::move(sending), kSendLimit);
        const qint64 answered = clock.elapsed();
        const double stallAfterShown = heartbeat.takeLongestStallMs();
        heartbeat.stop();
        if (!shownAt) {
            state.SkipWithError("the message was never shown");
            break;
        }
        state.SetIterationTime(double(answered) / 1000.0);
        shownMs = std::max(shownMs, double(*shownAt));
        stallToShownMs = std::max(stallToShownMs, stallToShown);
        stallAfterShownMs = std::max(stallAfterShownMs, stallAfterShown);
        answeredMs = std::max(answeredMs, double(answered));
    }
    state.counters["shown_ms"] = shownMs;
    state.counters["stall_to_shown_ms"] = stallToShownMs;
    state.counters["stall_after_shown_ms"] = stallAfterShownMs;
    state.counters["answered_ms"] = answeredMs;
}
BENCHMARK(BM_SendLargeFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
