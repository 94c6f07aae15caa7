// The chats pane of the whole program as the user gets it: the host program "tandrell" started as the user
// starts it (a fresh home, a session bus of the run's own with an unlocked keyring), against the API double
// as its own program holding 1,000 conversations for the account (the newest with a 10,000-message thread),
// signed in on its login screen. A small probe preloaded into the program fills the login form, clicks the
// button and tells where the chats list is and how many rows it holds; it carries none of the program's
// code.
//
// Wheel notches go in through XTest with the pointer over the list, one at most every 33 ms, each timed
// from the input to the first 20,000 pixels drawn into the window as the X server sees them; 250 ms without
// them counts as unpainted. Printed:
// - the frames while scrolling down from the first page to the end of the list, the other 33 pages
//   arriving on the way as the pane asks for them (a notch at the list's end, while the next page is on
//   its way, can scroll nothing: those are counted, and left out of the frames);
// - the program's resident memory after sign-in and with every conversation paged in (and its peak);
// - with every row loaded, 300 notches back up, and how many pixels one notch draws in all.
// Other builds of the host program given with --program take turns with this build's in each round.

#include "bench/chat_screens/program_pane_bench.h"

#include "bench/chat_screens/wheel_notches.h"
#include "bench/support/cpu_time.h"
#include "bench/support/resident_memory.h"
#include "bench/support/x_paint_timer.h"
#include "testing/support/private_session_bus.h"
#include "testing/support/wait_for.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

namespace program_pane {

using namespace tandrell;
using namespace std::chrono_literals;
using bench::XPaintTimer;
using namespace bench::notches;

constexpr int kConversations = 1'000;
constexpr int kScrollNotches = 300;
// The list is whole once it holds every conversation and no row has come or gone for this long.
constexpr auto kRowsSettled = 2s;
constexpr auto kDeadline = 5min;
const QString kAccount = QStringLiteral("bench@example.test:pw");

// What the probe in the program told.
struct Told {
    unsigned long window = 0;
    int x = 0;
    int y = 0;
    int rows = 0;
    std::chrono::steady_clock::time_point rowsChanged;
};

// The API double as its own program, holding the account's 1,000 conversations.
struct ApiProcess {
    QProcess process;
    QString baseUrl;

    ApiProcess() {
        process.setProgram(QStringLiteral(TANDRELL_BENCH_API_SERVER));
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--account"),
                              kAccount, QStringLiteral("--bulk"), QString::number(kConversations)});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        testkit::waitUntil(
            [&] {
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    if (line.startsWith(QStringLiteral("listening ")))
                        baseUrl = line.mid(10);
                }
                return !baseUrl.isEmpty() || process.state() == QProcess::NotRunning;
            },
            kDeadline);
        // Its further lines (agents' words) are not read.
        process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                         [this] { process.readAll(); });
    }
    ~ApiProcess() {
        process.kill();
        process.waitForFinished();
    }
};

// The host program with the probe, in a home of its own.
struct ProgramProcess {
    QTemporaryDir home;
    QProcess process;
    Told told;

    ProgramProcess(const QString& program, const QString& baseUrl) {
        // The program finds the API's address in the .env file of its data folder, as the demo run writes it.
        const QString assets = QFileInfo(program).absolutePath() + QStringLiteral("/data/assets");
        QDir().mkpath(assets);
        QFile env(assets + QStringLiteral("/.env"));
        if (env.open(QIODevice::WriteOnly | QIODevice::Truncate))
            env.write(("API_URL=" + baseUrl + "\n").toUtf8());
        env.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QDir(home.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TANDRELL_BENCH_PANE_PROBE));
        environment.insert(QStringLiteral("PANE_PROBE_ACCOUNT"), kAccount);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] { read(); });
        process.start(program, {});
    }
    ~ProgramProcess() {
        process.kill();
        process.waitForFinished();
    }

    void read() {
        while (process.canReadLine()) {
            const QList<QByteArray> words = process.readLine().trimmed().split(' ');
            if (words.size() >= 5 && words[0] == "pane_probe:" && words[1] == "list") {
                told.window = words[2].toULong();
                told.x = words[3].toInt();
                told.y = words[4].toInt();
            } else if (words.size() >= 3 && words[0] == "pane_probe:" && words[1] == "rows") {
                told.rows = words[2].toInt();
                told.rowsChanged = std::chrono::steady_clock::now();
            }
        }
    }
};

Told toldBy(ProgramProcess& program) {
    Told told;
    bench::onEventLoop([&] { told = program.told; });
    return told;
}

void printNotches(const char* name, const Notches& run, const char* unpaintedAre) {
    printFrames(name, run.frames);
    if (run.unpainted > 0)
        std::printf("  %d notches painted nothing within %lld ms (%s)\n", run.unpainted,
                    static_cast<long long>(kUnpaintedAfter.count()), unpaintedAre);
}

void printMemory(const char* where, qint64 pid) {
    const double mib = bench::residentMiBOf(pid);
    std::printf("program resident memory %-22s %6.1f MiB = %6.1f MB (peak %.1f MiB; goal 120 MB)\n", where,
                mib, mib * 1.048576, bench::peakResidentMiBOf(pid));
}

// What one notch draws in all, to tell how much of the window a scroll of the list repaints.
void printDrawnPerNotch(XPaintTimer& timer) {
    constexpr int kNotches = 20;
    std::vector<long> drawn;
    for (int i = 0; i < kNotches; ++i) {
        drawn.push_back(timer.wheel(i % 2 == 0, std::numeric_limits<long>::max(), kUnpaintedAfter).pixels);
        timer.settle(100ms, 2s);
    }
    std::sort(drawn.begin(), drawn.end());
    std::printf("pixels drawn per notch, median %ld (of %d notches)\n", drawn[drawn.size() / 2], kNotches);
}

// Down from the first page until every conversation is in the list and no page is on its way. The frames
// are printed for four spans of rows loaded too, so that work growing with them shows.
void pageDownToTheEnd(XPaintTimer& timer, ProgramProcess& program, qint64 pid) {
    constexpr int kSpans = 4;
    Notches spans[kSpans];
    Notches all;
    const auto start = std::chrono::steady_clock::now();
    const double cpuBefore = bench::processCpuSecondsOf(pid);
    while (true) {
        const Told told = toldBy(program);
        if (told.rows >= kConversations && std::chrono::steady_clock::now() - told.rowsChanged > kRowsSettled)
            break;
        if (std::chrono::steady_clock::now() - start > kDeadline) {
            std::printf("paging down: stopped at %d rows\n", told.rows);
            break;
        }
        const auto paint = notch(timer, false);
        for (Notches* run : {&spans[std::min(kSpans - 1, told.rows * kSpans / kConversations)], &all}) {
            if (paint.painted)
                run->frames.push_back(paint.ms);
            else
                ++run->unpainted;
        }
    }
    const std::size_t sent = all.frames.size() + std::size_t(all.unpainted);
    std::printf(
        "paging down to the end: %zu notches in %.1f s; the program's CPU %.2f ms a notch\n", sent,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        (bench::processCpuSecondsOf(pid) - cpuBefore) * 1000 / double(std::max<std::size_t>(1, sent)));
    const char* const atTheEnd = "at the list's end, the next page on its way";
    for (int span = 0; span < kSpans; ++span) {
        char name[64];
        std::snprintf(name, sizeof name, "  rows %4d to %4d", span * kConversations / kSpans,
                      (span + 1) * kConversations / kSpans);
        printNotches(name, spans[span], atTheEnd);
    }
    printNotches("pane, pages arriving", all, atTheEnd);
}

void runOnce(const QString& path) {
    // A bus and keyring of the run's own, so that no run finds a session another kept.
    using tandrell::testkit::PrivateSessionBus;
    const PrivateSessionBus session(PrivateSessionBus::Mode::keyring, PrivateSessionBus::Folders::kept);
    if (!session.failure().isEmpty()) {
        std::printf("no session bus (%s)\n", qPrintable(session.failure()));
        return;
    }
    ApiProcess api;
    if (api.baseUrl.isEmpty()) {
        std::printf("the API double did not start\n");
        return;
    }
    ProgramProcess program(path, api.baseUrl);
    bench::driveBesideEventLoop([&](XPaintTimer& timer) {
        const auto start = std::chrono::steady_clock::now();
        Told told;
        bool running = true;
        while ((told = toldBy(program)).window == 0 && running &&
               std::chrono::steady_clock::now() - start < kDeadline) {
            std::this_thread::sleep_for(50ms);
            bench::onEventLoop([&] { running = program.process.state() != QProcess::NotRunning; });
        }
        if (told.window == 0) {
            bench::onEventLoop([&] {
                std::printf("the program did not show its chats list (%s, exit code %d)\n",
                            running ? "still running" : "ended", program.process.exitCode());
            });
            return;
        }
        timer.watch(told.window);
        timer.pointTo(told.x, told.y);
        timer.settle(500ms, 10s);
        const qint64 pid = program.process.processId();
        std::printf("signed in, first page shown (%d rows) after %.1f s\n", toldBy(program).rows,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        printMemory("after sign-in", pid);
        pageDownToTheEnd(timer, program, pid);
        timer.settle(500ms, 10s);
        std::printf("rows in the list: %d\n", toldBy(program).rows);
        printMemory("with every row", pid);
        const double cpuBefore = bench::processCpuSecondsOf(pid);
        printNotches("pane, 1,000 rows, up", notches(timer, true, kScrollNotches), "");
        std::printf("  the program's CPU %.2f ms a notch\n",
                    (bench::processCpuSecondsOf(pid) - cpuBefore) * 1000 / kScrollNotches);
        printMemory("at the end", pid);
        printDrawnPerNotch(timer);
    });
}

}  // namespace program_pane

void benchProgramPane(int rounds, const QStringList& others) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("program pane: skipped, it needs an X display (run under xvfb-run)\n");
        return;
    }
    QStringList programs{QStringLiteral(TANDRELL_BENCH_HOST_PROGRAM)};
    programs << others;
    for (int round = 0; round < rounds; ++round) {
        for (const QString& program : programs) {
            std::printf("--- the chats pane of %s, round %d of %d\n", qPrintable(program), round + 1, rounds);
            std::fflush(stdout);
            program_pane::runOnce(program);
            std::fflush(stdout);
        }
    }
}
