// The conversation screen as the user gets it (header, thread, message actions, attachment tiles, voice-note
// players) over the real chat engine and session holder, against the API double as its own program holding
// a 10,000-message thread (every 50th message a voice note), in a 1280 x 800 window of an X display (Xvfb),
// beside a bare QListWidget of 10,000 word-wrapped rows timed the same way. Each side runs in a fresh child
// process, so its memory is its own; the sides alternate for the rounds asked for. The chats pane beside
// the conversation is left out (it has its own figures).
//
// Wheel notches go in through XTest with the pointer over the list, one at most every 33 ms, and each is
// timed from the input to the first 20,000 pixels drawn into the window as the X server sees them; a notch
// that has drawn nothing by 250 ms counts as unpainted. Printed:
// - the road from the opened thread (its newest page) up to its top, every older page loaded on the way
//   as the view asks for it (frame times by how many rows were loaded, unpainted notches);
// - with every row loaded, 300 notches down from the top and 300 back up;
// - the resident memory at the top, and its peak, and where it lies (heap, arenas, libraries);
// - idle: the CPU the process used and the pixels it drew over 10 s with the thread open and still.
// Given "frames-loaded", the road up is left out: the older pages are loaded through the chat engine with
// the view at the bottom, then the view goes to the top and the frames at 10,000 rows are timed (quick, for
// profiling the frames alone).

#include "bench/chat_screens/thread_frames_bench.h"

#include "bench/chat/conversation_window.h"
#include "bench/chat/remote_client.h"
#include "bench/chat_screens/frame_stats.h"
#include "bench/chat_screens/thread_seed.h"
#include "bench/chat_screens/wheel_notches.h"
#include "bench/support/cpu_time.h"
#include "bench/support/memory_map.h"
#include "bench/support/resident_memory.h"
#include "bench/support/x_paint_timer.h"
#include "chat/engine/chat_cubit.h"
#include "testing/support/wait_for.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace tandrell;
using namespace std::chrono_literals;
using bench::XPaintTimer;
using namespace bench::notches;

constexpr int kRows = 10'000;
constexpr int kScrollNotches = 300;
constexpr auto kIdlePeriod = 10s;
constexpr auto kDeadline = 10min;
const QString kEmail = QStringLiteral("bench@example.test");

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void printNotches(const char* name, const Notches& run) {
    printFrames(name, run.frames);
    if (run.unpainted > 0)
        std::printf("  %d of %zu notches painted nothing within %lld ms\n", run.unpainted, run.frames.size(),
                    static_cast<long long>(kUnpaintedAfter.count()));
}

int valueOf(const QScrollBar* bar) {
    int value = 0;
    bench::onEventLoop([&] { value = bar->value(); });
    return value;
}

// A run of notches and how far it moved the list: a notch that meets the end of the list moves nothing,
// and paints nothing.
struct Run {
    Notches notches;
    int moved = 0;
};

Run notchesMoving(XPaintTimer& timer, const QScrollBar* bar, bool up, int count) {
    const int start = valueOf(bar);
    Run run{notches(timer, up, count)};
    run.moved = std::abs(valueOf(bar) - start);
    return run;
}

void printRun(const char* name, const Run& run) {
    printNotches(name, run.notches);
    std::printf("  the list moved %d px\n", run.moved);
}

// Aims the pointer at the middle of the list and waits for the window to rest.
void aimAt(XPaintTimer& timer, QWidget* list) {
    QPoint centre;
    unsigned long window = 0;
    bench::onEventLoop([&] {
        centre = list->mapToGlobal(list->rect().center());
        window = list->window()->winId();
    });
    timer.watch(window);
    timer.pointTo(centre.x(), centre.y());
    timer.settle(200ms, 3s);
}

void idle(XPaintTimer& timer) {
    timer.settle(200ms, 3s);
    const double cpuBefore = bench::processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    const long drawn = timer.drawnDuring(kIdlePeriod);
    const double wall = ms(std::chrono::steady_clock::now() - start) / 1000;
    const double cpu = bench::processCpuSeconds() - cpuBefore;
    std::printf("idle, %.0f s                  %.4f cores, %ld px drawn (%.0f px/s)\n", wall, cpu / wall,
                drawn, double(drawn) / wall);
}

void printMemory(const char* where) {
    std::printf("resident memory %-13s %6.1f MiB (peak %.1f MiB; goal 120 MiB)\n", where,
                bench::residentMiB(), bench::peakResidentMiB());
    bench::printResidentMap(stdout, "  ");
}

// --- the bare list ---

void anchor() {
    QListWidget list;
    list.setWordWrap(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);  // as the thread scrolls
    for (int i = 0; i < kRows; ++i)
        list.addItem(QString::fromStdString(bench::threadMessageJson(i, 1)["content"].get<std::string>()));
    list.resize(1280, 800);
    list.move(0, 0);
    list.show();
    bench::driveBesideEventLoop([&](XPaintTimer& timer) {
        aimAt(timer, list.viewport());
        printRun("bare list, down", notchesMoving(timer, list.verticalScrollBar(), false, kScrollNotches));
        printRun("bare list, up", notchesMoving(timer, list.verticalScrollBar(), true, kScrollNotches));
        printMemory("(bare list)");
        idle(timer);
    });
}

// --- the program ---

// The API double as its own program, holding the thread.
struct ServerProcess {
    QProcess process;
    QString baseUrl;
    int conversation = 0;

    ServerProcess() {
        process.setProgram(QStringLiteral(TANDRELL_BENCH_THREAD_SERVER));
        process.setArguments({QStringLiteral("--messages"), QString::number(kRows)});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        testkit::waitUntil(
            [&] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("listening ")))
                        baseUrl = line.mid(10);
                    else if (line.startsWith(QStringLiteral("conversation ")))
                        conversation = line.mid(13).toInt();
                }
                return conversation != 0 || process.state() == QProcess::NotRunning;
            },
            kDeadline);
    }
    ~ServerProcess() {
        process.kill();
        process.waitForFinished();
    }
};

struct ThreadFacts {
    int rows = 0;
    bool atTop = false;
    bool loading = false;
};

ThreadFacts factsOf(chat::ChatCubit& chat, chat::screens::ThreadView& thread) {
    ThreadFacts facts;
    bench::onEventLoop([&] {
        facts.rows = thread.threadModel().rowCount();
        facts.atTop = thread.verticalScrollBar()->value() == thread.verticalScrollBar()->minimum();
        facts.loading = chat.state().loadingMoreMessages || chat.state().loadingMessages;
    });
    return facts;
}

// Up from the newest page to the top, the older pages arriving as the view asks for them. Frame times are
// printed for four spans of loaded rows.
void pageUpToTheTop(XPaintTimer& timer, chat::ChatCubit& chat, chat::screens::ThreadView& thread) {
    constexpr int kSpans = 4;
    Notches spans[kSpans];
    Notches all;
    const auto start = std::chrono::steady_clock::now();
    while (true) {
        const ThreadFacts facts = factsOf(chat, thread);
        if (facts.rows >= kRows && facts.atTop && !facts.loading)
            break;
        if (std::chrono::steady_clock::now() - start > kDeadline) {
            std::printf(
                "paging up: stopped at %d rows after %lld min\n", facts.rows,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::minutes>(kDeadline).count()));
            break;
        }
        const auto paint = notch(timer, true);
        for (Notches* run : {&spans[std::min(kSpans - 1, facts.rows * kSpans / kRows)], &all}) {
            run->frames.push_back(paint.ms);
            run->unpainted += paint.painted ? 0 : 1;
        }
    }
    std::printf("paging up to the top: %zu notches in %.1f s\n", all.frames.size(),
                ms(std::chrono::steady_clock::now() - start) / 1000);
    for (int span = 0; span < kSpans; ++span) {
        char name[64];
        std::snprintf(name, sizeof name, "  rows %5d to %5d", span * kRows / kSpans,
                      (span + 1) * kRows / kSpans);
        printNotches(name, spans[span]);
    }
    printNotches("paging up, every notch", all);
}

// Every older page through the engine, as the view would ask for them, without scrolling.
void loadEveryPage(chat::ChatCubit& chat, chat::screens::ThreadView& thread) {
    while (thread.threadModel().rowCount() < kRows) {
        testkit::waitFor(chat.loadMessages(), kDeadline);
        if (chat.state().previousFetchMessages.empty())
            break;
    }
    testkit::waitUntil([&] { return thread.threadModel().rowCount() >= kRows; }, kDeadline);
}

void toTheTop(XPaintTimer& timer, chat::screens::ThreadView& thread) {
    bench::onEventLoop([&] { thread.verticalScrollBar()->setValue(thread.verticalScrollBar()->minimum()); });
    timer.settle(200ms, 3s);
}

void program(bool loaded) {
    ServerProcess server;
    if (server.conversation == 0) {
        std::printf("the thread's server did not start\n");
        return;
    }
    bench::RemoteClient client;
    client.signIn(server.baseUrl, kEmail.toStdString(), "pw", kDeadline);
    chat::ChatCubit& chat = *client.chat;
    testkit::waitFor(chat.updateConversation(server.conversation), kDeadline);
    chat.selectConversation(chat.state().conversations.at(server.conversation));
    bench::ConversationWindow shown(chat, *client.auth);
    shown.window.move(0, 0);
    chat::screens::ThreadView& thread = shown.thread();
    testkit::waitUntil([&] { return thread.threadModel().rowCount() >= 30; }, kDeadline);
    if (loaded)
        loadEveryPage(chat, thread);
    bench::driveBesideEventLoop([&](XPaintTimer& timer) {
        aimAt(timer, thread.viewport());
        if (loaded)
            toTheTop(timer, thread);
        else
            pageUpToTheTop(timer, chat, thread);
        timer.settle(200ms, 3s);
        printMemory("at the top");
        bench::keepResidentMapWhereAsked();
        printRun("10,000 rows, down",
                 notchesMoving(timer, thread.verticalScrollBar(), false, kScrollNotches));
        printRun("10,000 rows, up", notchesMoving(timer, thread.verticalScrollBar(), true, kScrollNotches));
        idle(timer);
    });
}

}  // namespace

bool isThreadFramesChild(int argc, char** argv) {
    return argc >= 3 && std::string_view(argv[1]) == "frames-child";
}

int runThreadFramesChild(char** argv) {
    const std::string_view side(argv[2]);
    if (side == "anchor")
        anchor();
    else
        program(side == "program-loaded");
    std::fflush(stdout);
    return 0;
}

void benchThreadFrames(int rounds, bool loaded) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("thread frames: skipped, they need an X display (run under xvfb-run)\n");
        return;
    }
    for (int round = 0; round < rounds; ++round) {
        for (const char* side : {"anchor", loaded ? "program-loaded" : "program"}) {
            std::printf("--- %s, round %d of %d\n", side, round + 1, rounds);
            std::fflush(stdout);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("frames-child"), QString::fromLatin1(side)});
            child.waitForFinished(-1);
        }
    }
}
