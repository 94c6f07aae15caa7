// startup_bench [runs] [--product LABEL=PROGRAM]...: start-up of the program as the user starts it, next to a
// bare Qt Widgets window program, in one paired run.
//   bare     startup_bare_window: its own executable, Qt Widgets alone, one window of the host's size
//   product  the host program "tandrell" beside this benchmark, which loads the application library from its
//            folder "data": its first frame, the loading view, the root of the interface and the login screen
//            (the interface shown), each at its first paint
// --product adds another build of the host program to the same run (a build from before a change, say).
// Each run is a fresh child process with a fresh home; the variants take turns, so that a busy machine's
// swings fall on all alike. Both programs are timed by the same probe, preloaded into each, from the instant
// the benchmark spawns them, on a session bus of the run's own with an unlocked keyring (as a desktop session
// has). The platform is Qt's own choice: xcb where DISPLAY is set (run it under Xvfb), offscreen otherwise.
// Prints medians and 95th percentiles, and the product/bare ratios of the medians.
#include "bench/startup/spawn_clock.h"
#include "testing/support/private_session_bus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 11;
// A child that has not painted everything by then counts as failed and is ended.
constexpr int kChildLimitMs = 60'000;

const char* const kLoadingMark = "tandrell::shell::DesktopLoadingScreen";
const char* const kRootMark = "tandrell::shell::App";
const char* const kLoginMark = "tandrell::accounts::LoginScreen";

struct Variant {
    QString label;
    QString program;
    QStringList marks;
};

// One child's figures: the probe's names and their values.
using Figures = std::map<std::string, double>;

std::optional<Figures> parse(const QByteArray& output) {
    static const QRegularExpression line(QStringLiteral("^startup_probe: (.*)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(output));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    Figures figures;
    for (const QString& pair : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        figures[pair.left(at).toStdString()] = pair.mid(at + 1).toDouble();
    }
    return figures;
}

std::optional<Figures> runOnce(const Variant& variant, const QString& probe) {
    QTemporaryDir home;  // a fresh home, application-support folder and autostart folder per run
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")) &&
        !environment.contains(QStringLiteral("DISPLAY"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("LD_PRELOAD"), probe);
    environment.insert(QStringLiteral("STARTUP_PROBE_MARKS"), variant.marks.join(QLatin1Char(',')));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const long long spawned = tandrell::bench::monotonicNs();
    environment.insert(QStringLiteral("STARTUP_PROBE_SPAWNED_NS"), QString::number(spawned));
    process.setProcessEnvironment(environment);
    process.start(variant.program, {});
    if (!process.waitForFinished(kChildLimitMs)) {
        process.kill();
        process.waitForFinished(-1);
        return std::nullopt;
    }
    return parse(process.readAllStandardOutput());
}

double quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const auto at = std::size_t(std::ceil(q * double(values.size()))) - 1;
    return values[std::min(at, values.size() - 1)];
}

struct Samples {
    std::map<std::string, std::vector<double>> byName;
    int failed = 0;
    void add(const std::optional<Figures>& figures) {
        if (!figures) {
            ++failed;
            return;
        }
        for (const auto& [name, value] : *figures) {
            byName[name].push_back(value);
        }
    }
    double median(const std::string& name) const { return quantile(values(name), 0.5); }
    double p95(const std::string& name) const { return quantile(values(name), 0.95); }
    std::vector<double> values(const std::string& name) const {
        const auto found = byName.find(name);
        return found == byName.end() ? std::vector<double>{} : found->second;
    }
};

struct Column {
    const char* title;
    std::string name;
};

void printTable(const std::vector<Variant>& variants, const std::vector<Samples>& samples, int runs) {
    // The first frame is the window's first paint (the host shows the window with the engine's first
    // frame); the interface is shown once the first screen the user acts on, the login screen, has painted.
    const std::vector<Column> columns = {{"first frame", "frame"},
                                         {"loading view", kLoadingMark},
                                         {"root", kRootMark},
                                         {"interface", kLoginMark}};
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM", qEnvironmentVariableIsSet("DISPLAY")
                                                                         ? QStringLiteral("xcb")
                                                                         : QStringLiteral("offscreen"));
    std::printf("%d runs each, variants in turn, platform %s; ms from spawn, median / p95\n", runs,
                platform.toUtf8().constData());
    std::printf("%-10s", "variant");
    for (const Column& column : columns) {
        std::printf(" %17s", column.title);
    }
    std::printf(" %12s %6s\n", "idle RSS MiB", "failed");
    const Samples& bare = samples.front();
    for (std::size_t v = 0; v < variants.size(); ++v) {
        std::printf("%-10s", variants[v].label.toUtf8().constData());
        for (const Column& column : columns) {
            // The bare window has one frame: its first paint stands for every column.
            const std::string& name = v == 0 ? columns.front().name : column.name;
            std::printf("  %7.1f / %7.1f", samples[v].median(name), samples[v].p95(name));
        }
        std::printf(" %12.1f %6d\n", samples[v].median("rss_kb") / 1024.0, samples[v].failed);
    }
    for (std::size_t v = 1; v < variants.size(); ++v) {
        std::printf("%-10s", (variants[v].label + QStringLiteral("/bare")).toUtf8().constData());
        for (const Column& column : columns) {
            std::printf(" %17.2f", samples[v].median(column.name) / bare.median(columns.front().name));
        }
        std::printf(" %12.2f\n", samples[v].median("rss_kb") / bare.median("rss_kb"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = QCoreApplication::applicationDirPath();
    const QStringList productMarks = {QString::fromLatin1(kLoadingMark), QString::fromLatin1(kRootMark),
                                      QString::fromLatin1(kLoginMark)};
    std::vector<Variant> variants = {
        {QStringLiteral("bare"), folder + QStringLiteral("/startup_bare_window"), {}},
        {QStringLiteral("product"), folder + QStringLiteral("/tandrell"), productMarks},
    };
    int runs = kDefaultRuns;
    const QStringList arguments = app.arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--product") && i + 1 < arguments.size()) {
            const QString labelled = arguments[++i];
            const qsizetype at = labelled.indexOf(QLatin1Char('='));
            variants.push_back(
                {labelled.left(at), QFileInfo(labelled.mid(at + 1)).absoluteFilePath(), productMarks});
        } else {
            runs = std::max(1, arguments[i].toInt());
        }
    }
    const QString probe = folder + QStringLiteral("/libstartup_probe.so");
    const tandrell::testkit::PrivateSessionBus session(tandrell::testkit::PrivateSessionBus::Mode::keyring,
                                                       tandrell::testkit::PrivateSessionBus::Folders::kept);
    if (!session.failure().isEmpty()) {
        std::fprintf(stderr, "startup_bench: no session bus: %s\n", session.failure().toUtf8().constData());
        return 1;
    }
    std::vector<Samples> samples(variants.size());
    for (int i = 0; i < runs; ++i) {
        for (std::size_t v = 0; v < variants.size(); ++v) {
            samples[v].add(runOnce(variants[v], probe));
        }
    }
    printTable(variants, samples, runs);
    return 0;
}
