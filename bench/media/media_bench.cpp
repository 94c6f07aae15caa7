// Media in the chat screens as the user meets them. Every cache goes to a fresh private folder of this run
// (XDG_RUNTIME_DIR), so "not cached" means what it says; sound goes to a private sound server of this run.
// Printed: the tap-to-sound of a voice note (tap_to_sound.cpp), then the scroll frame time over a thread of
// 200 media tiles and the resident memory after them (media_thread.cpp).

#include "bench/media/media_bench.h"

#include "platform/ui/font_setup.h"
#include "shell/i18n/fallback_translations.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cstdio>

namespace tandrell::bench {

double ms(long long nanoseconds) {
    return double(nanoseconds) / 1e6;
}

void printFigures(const char* name, std::vector<double> figures) {
    if (figures.empty()) {
        std::printf("%-40s no figures\n", name);
        return;
    }
    std::sort(figures.begin(), figures.end());
    const auto at = [&](double q) {
        return figures[std::min(figures.size() - 1, std::size_t(q * double(figures.size())))];
    };
    std::printf("%-40s median %7.1f ms   p95 %7.1f ms   max %7.1f ms   (%zu)\n", name, at(0.5), at(0.95),
                figures.back(), figures.size());
}

}  // namespace tandrell::bench

int main(int argc, char** argv) {
    // Before anything asks for the private folder.
    QTemporaryDir runtime;
    if (!runtime.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::ui::FontSetup::install();
    tandrell::shell::FallbackTranslations::preload();
    const QByteArray note = tandrell::bench::benchTapToSound();
    tandrell::bench::benchMediaThread(note);
    return 0;
}
