// startup_bench [runs]: starts this program as a child `runs` times per variant (offscreen; the variants take
// turns), each child reporting the milliseconds from its spawn to the first painted frame, to the interface
// shown, and its resident memory once the event loop is idle; prints the medians and the product/bare ratios.
//   bare     a QApplication with one 1280x800 widgets window
//   product  the application's entry point in a 1280x800 view: loading view, bootstrap, root
#include "bench/support/resident_memory.h"
#include "core/logging/logger_repository.h"
#include "platform/system/console_line.h"
#include "root/startup/app_main.h"
#include "root/startup/desktop_bootstrap_app.h"
#include "root/startup/desktop_loading_screen.h"
#include "root/startup/vars.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultRuns = 5;
constexpr int kWidth = 1280;
constexpr int kHeight = 800;

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// Calls `then` once, after the first paint of `widget`.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> then) : then_(std::move(then)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && then_) {
            watched->removeEventFilter(this);
            auto then = std::move(then_);
            then_ = nullptr;
            QTimer::singleShot(0, then);
        }
        return false;
    }

private:
    std::function<void()> then_;
};

struct Figures {
    double firstFrameMs = 0;
    double shownMs = 0;
    long rssKb = 0;
};

class Child {
public:
    explicit Child(long long spawnedNs) : spawnedNs_(spawnedNs) {}
    double sinceSpawnMs() const { return double(monotonicNs() - spawnedNs_) / 1e6; }
    void report(double firstFrame, double shown) {
        // Idle: every event queued by now has run.
        QTimer::singleShot(0, [firstFrame, shown] {
            std::printf("first_frame_ms=%.3f shown_ms=%.3f rss_kb=%ld\n", firstFrame, shown,
                        tandrell::bench::residentKiB());
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    long long spawnedNs_;
};

int runBare(Child& child) {
    QWidget window;
    window.resize(kWidth, kHeight);
    FirstPaint painted(&window, [&] {
        const double at = child.sinceSpawnMs();
        child.report(at, at);
    });
    window.show();
    return QApplication::exec();
}

int runProduct(Child& child) {
    platform::system::setConsoleSink([](std::string_view) {});
    tandrell::core::LoggerRepository::instance().setSink([](std::string_view) {});
    tandrell::shell::Vars::setEnvAssetPath(QStringLiteral("/nonexistent/.env"));
    QWidget view;
    view.resize(kWidth, kHeight);
    view.show();
    double firstFrame = -1;
    std::unique_ptr<FirstPaint> loadingPainted;
    auto started = [&]() -> QCoro::Task<void> {
        tandrell::shell::DesktopBootstrapApp* frame = co_await tandrell::shell::main({&view});
        loadingPainted =
            std::make_unique<FirstPaint>(frame->loadingScreen(), [&] { firstFrame = child.sinceSpawnMs(); });
        QObject::connect(frame, &tandrell::shell::DesktopBootstrapApp::rootShown, [&, frame] {
            static std::unique_ptr<FirstPaint> rootPainted;
            rootPainted = std::make_unique<FirstPaint>(
                frame->root(), [&] { child.report(firstFrame, child.sinceSpawnMs()); });
        });
    };
    auto running = started();
    return QApplication::exec();
}

Figures parse(const QByteArray& output) {
    Figures figures;
    std::sscanf(output.constData(), "first_frame_ms=%lf shown_ms=%lf rss_kb=%ld", &figures.firstFrameMs,
                &figures.shownMs, &figures.rssKb);
    return figures;
}

template <class T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? T{} : values[values.size() / 2];
}

Figures runOnce(const QString& program, const char* variant) {
    QTemporaryDir home;  // a fresh application-support directory and autostart folder per run
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const long long spawned = monotonicNs();
    process.start(program, {QString::fromLatin1(variant), QString::number(spawned)});
    process.waitForFinished(-1);
    return parse(process.readAllStandardOutput());
}

struct Samples {
    std::vector<double> first, shown;
    std::vector<long> rss;
    void add(const Figures& figures) {
        first.push_back(figures.firstFrameMs);
        shown.push_back(figures.shownMs);
        rss.push_back(figures.rssKb);
    }
    Figures medians() const { return {median(first), median(shown), median(rss)}; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3) {
        QApplication app(argc, argv);
        Child child(std::stoll(argv[2]));
        return std::string(argv[1]) == "bare" ? runBare(child) : runProduct(child);
    }
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    const QString program = QCoreApplication::applicationFilePath();
    // The variants take turns, so that a busy machine's swings fall on both alike.
    Samples bareRuns, productRuns;
    for (int i = 0; i < runs; ++i) {
        bareRuns.add(runOnce(program, "bare"));
        productRuns.add(runOnce(program, "product"));
    }
    const Figures bare = bareRuns.medians();
    const Figures product = productRuns.medians();
    std::printf("median of %d runs (offscreen)     first frame ms   shown ms   idle RSS KiB\n", runs);
    std::printf("bare widgets window              %14.1f %10.1f %14ld\n", bare.firstFrameMs, bare.shownMs,
                bare.rssKb);
    std::printf("product (loading view, root)     %14.1f %10.1f %14ld\n", product.firstFrameMs,
                product.shownMs, product.rssKb);
    std::printf("ratio product / bare             %14.2f %10.2f %14.2f\n",
                product.firstFrameMs / bare.firstFrameMs, product.shownMs / bare.shownMs,
                double(product.rssKb) / double(bare.rssKb));
    return 0;
}
