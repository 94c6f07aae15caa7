// The start-up benchmark's probe, preloaded (LD_PRELOAD) into every program the benchmark starts, so the bare
// window and the product are timed by the same code and neither carries it. It watches the application's
// events from the moment the QApplication is made and prints one line on the standard output:
//   startup_probe: frame=<ms> <mark>=<ms>... rss_kb=<KiB>
// frame is the first paint of a visible window; each mark is the first paint within a widget of the class
// named in STARTUP_PROBE_MARKS (comma-separated, Qt class names); times are since STARTUP_PROBE_SPAWNED_NS
// (the CLOCK_MONOTONIC instant the benchmark started the process). Once every mark has painted and the events
// queued by then have run, it prints the line with the resident memory and ends the process.
#include "bench/startup/spawn_clock.h"
#include "bench/support/resident_memory.h"

#include <QApplication>
#include <QByteArray>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Mark {
    QByteArray className;
    double ms = -1;
};

class Probe : public QObject {
public:
    Probe() : spawnedNs_(std::atoll(qgetenv("STARTUP_PROBE_SPAWNED_NS").constData())) {
        for (const QByteArray& name : qgetenv("STARTUP_PROBE_MARKS").split(',')) {
            if (!name.isEmpty()) {
                marks_.push_back({name});
            }
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_ && watched->isWidgetType()) {
            painted(static_cast<QWidget*>(watched));
        }
        return false;
    }

private:
    // The widget or one of its parents is of that class (a container may paint nothing itself).
    static bool within(const QWidget* widget, const QByteArray& className) {
        for (; widget != nullptr; widget = widget->parentWidget()) {
            if (widget->inherits(className.constData())) {
                return true;
            }
        }
        return false;
    }

    double sinceSpawnMs() const { return double(tandrell::bench::monotonicNs() - spawnedNs_) / 1e6; }

    void painted(QWidget* widget) {
        // A frame drawn into an image before the window is shown is not on screen.
        if (!widget->window()->isVisible()) {
            return;
        }
        const double at = sinceSpawnMs();
        if (frameMs_ < 0) {
            frameMs_ = at;
        }
        bool all = true;
        for (Mark& mark : marks_) {
            if (mark.ms < 0 && within(widget, mark.className)) {
                mark.ms = at;
            }
            all = all && mark.ms >= 0;
        }
        if (all) {
            done_ = true;
            // Idle: every event queued by now has run.
            QTimer::singleShot(0, this, [this] { report(); });
        }
    }

    void report() {
        std::string line = "startup_probe: frame=" + std::to_string(frameMs_);
        for (const Mark& mark : marks_) {
            line += " " + mark.className.toStdString() + "=" + std::to_string(mark.ms);
        }
        line += " rss_kb=" + std::to_string(tandrell::bench::residentKiB()) + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        // The figures are taken; what the program does on its way out is not timed.
        std::_Exit(0);
    }

    long long spawnedNs_;
    std::vector<Mark> marks_;
    double frameMs_ = -1;
    bool done_ = false;
};

void installProbe() {
    if (qgetenv("STARTUP_PROBE_SPAWNED_NS").isEmpty()) {
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Probe);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
