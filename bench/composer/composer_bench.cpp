// The composer's costs as the user meets them, in a 900 x 640 window. Printed: the time from a key press to
// the field's next paint with 2,000 characters in it (median, p95, max), at the end of the text and in its
// middle; and the time from Ctrl+V of ten 12-megapixel photos on the clipboard to the caption screen's first
// paint, with its previews and thumbnails decoded (each run on fresh copies, so no decoded image is reused).

#include "chat/screens/composer/composer_field.h"
#include "chat/screens/composer/media_caption_screen.h"
#include "chat/screens/composer/message_input_bar.h"
#include "platform/async/spawn.h"
#include "platform/ui/font_setup.h"
#include "platform/ui/router.h"
#include "platform/ui/router_view.h"
#include "shell/i18n/fallback_translations.h"
#include "shell/theme/app_colors_context.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using namespace tandrell;
using chat::screens::MediaCaptionScreen;
using chat::screens::MessageInputBar;

constexpr int kCharacters = 2'000;
// Each round types one more letter, so the field grows from 2,000 to 2,300 characters during a
// measurement.
constexpr int kKeyRounds = 300;
constexpr int kPhotos = 10;
constexpr QSize kPhotoSize{4000, 3000};  // 12 megapixels
constexpr int kPasteRounds = 3;

double ms(qint64 ns) {
    return double(ns) / 1e6;
}

// Runs the event loop until `done` holds.
void runUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

// Counts the paints a widget has finished.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The filter sees the event ahead of the widget, and returning false lets the widget still
        // paint. Callers look at the count only between turns of the event loop, when that paint
        // is over.
        if (event->type() == QEvent::Paint)
            ++paints;  // counted before it runs; it has run once the event loop turns again
        return false;
    }
};

// Takes its own copy to sort, and needs at least one figure. The rank is cut down to a whole
// index: of 300 figures p95 is number 284 counted from 0, while of three it is index 1, the same
// as the median.
void printFigures(const char* name, std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    const auto at = [&](double q) {
        return figures[std::size_t(q * double(figures.size() - 1))];
    };
    std::printf("%-34s median %7.2f ms   p95 %7.2f ms   max %7.2f ms   (%zu runs)\n", name, at(0.5), at(0.95),
                figures.back(), figures.size());
}

QString longText() {
    const QString words =
        QStringLiteral("Thanks for the quick answer, the order 4521 still shows as pending. ");
    QString text;
    while (text.size() < kCharacters) text += words;
    // Whole sentences overshoot the length; the cut makes it exact, so that position kCharacters
    // is the end of the text.
    text.truncate(kCharacters);
    return text;
}

// Types one letter at a time at the cursor and times each until the viewport paints. The text is
// set anew on entry, so calls don't build on each other's letters.
std::vector<double> keyToPaint(chat::screens::ComposerField& field, QWidget* viewport, bool middle) {
    field.setPlainText(longText());
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(middle ? kCharacters / 2 : kCharacters);
    field.setTextCursor(cursor);
    // Lets the paint caused by the new text and cursor happen now, before the counter exists, so
    // the first key isn't credited with it.
    QCoreApplication::processEvents();
    PaintCounter counter(viewport);
    std::vector<double> figures;
    QElapsedTimer clock;
    for (int i = 0; i < kKeyRounds; ++i) {
        // Read before the key goes in, so a paint made while the key is still being handled counts
        // as well.
        const int before = counter.paints;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&field, &release);
        runUntil([&] { return counter.paints > before; });
        figures.push_back(ms(clock.nsecsElapsed()));
    }
    return figures;
}

// Ten large photos, written once; each run pastes fresh copies.
QStringList writePhotos(const QDir& folder) {
    // Drawn and encoded once, then copied as a file, since encoding 12 megapixels ten times would
    // only lengthen the setup.
    QImage photo(kPhotoSize, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient gradient(0, 0, kPhotoSize.width(), kPhotoSize.height());
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(220, 170, 60));
    painter.fillRect(photo.rect(), gradient);
    // Scatters coloured tiles by wrapping the steps at the edges: tile 42 lands at x = 4074 % 4000
    // = 74, y = 2226.
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 97) % kPhotoSize.width(), (i * 53) % kPhotoSize.height(), 120, 80,
                         QColor::fromHsv(i % 360, 180, 200));
    painter.end();
    const QString first = folder.filePath(QStringLiteral("photo-0.jpg"));
    photo.save(first, "JPEG", 90);
    QStringList paths{first};
    for (int i = 1; i < kPhotos; ++i) {
        paths.push_back(folder.filePath(QStringLiteral("photo-%1.jpg").arg(i)));
        QFile::copy(first, paths.back());
    }
    return paths;
}

// Notes the first paint of a caption screen anywhere.
class CaptionPaintWatch : public QObject {
public:
    // A filter on the application sees the events of every widget in this thread, which is needed
    // because the screen doesn't exist yet when the watch starts.
    CaptionPaintWatch() { QCoreApplication::instance()->installEventFilter(this); }
    MediaCaptionScreen* painted = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The cast gives null for any other widget, so the watch goes on looking; once a screen is
        // found, later paints leave it alone.
        if (event->type() == QEvent::Paint && painted == nullptr)
            painted = qobject_cast<MediaCaptionScreen*>(watched);
        return false;
    }
};

bool dialogOpen(const platform::ui::Router& router) {
    for (const auto& entry : router.stack()) {
        if (entry.kind == platform::ui::EntryKind::dialog)
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Line buffering shows each figure as soon as it is printed, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::ui::FontSetup::install();
    shell::FallbackTranslations::preload();
    QTemporaryDir folder;

    // Filled in by the route's builder below, which has to have run before the field is taken from
    // it.
    MessageInputBar* bar = nullptr;
    platform::ui::RouteTable table;
    table.addRoute({QStringLiteral("/"), QString(), QString(), platform::ui::Transition::none,
                    [&](const platform::ui::RouteContext&) {
                        chat::screens::MessageInputBarActions actions;
                        // A paste reaches this handler with its files. It opens the caption screen
                        // over the bar and waits for it to finish; the result is dropped, as
                        // nothing is sent here.
                        actions.onPasteFiles =
                            [&bar](std::vector<chat::PickedFile> files) -> QCoro::Task<void> {
                            QCoro::Task<std::optional<chat::screens::MediaCaptionResult>> showing =
                                chat::screens::showMediaCaptionScreen(bar, std::move(files));
                            co_await showing;
                        };
                        auto* page = new QWidget;
                        bar = new MessageInputBar(actions, page);
                        // The bar fills the bottom of the 900 x 640 window: 500 + 140 = 640.
                        bar->setGeometry(0, 500, 900, 140);
                        return page;
                    }});
    platform::ui::Router router(std::move(table), std::make_shared<platform::ui::NavigatorKey>());
    platform::ui::RouterView window(&router, nullptr,
                                    platform::ui::RouterViewOptions{std::chrono::milliseconds(0)});
    shell::AppColorsContext::install(&window, shell::lightTheme());
    window.resize(900, 640);
    window.show();
    QCoreApplication::processEvents();

    chat::screens::ComposerField& field = *bar->field();
    field.setFocus();
    printFigures("key to paint, 2,000 chars, at end", keyToPaint(field, field.viewport(), false));
    printFigures("key to paint, 2,000 chars, middle", keyToPaint(field, field.viewport(), true));
    // Empties the field so that the pastes don't carry the 2,300 characters left by the typing.
    bar->clearText();

    QElapsedTimer clock;
    clock.start();
    const QStringList photos = writePhotos(QDir(folder.path()));
    std::printf("wrote %d photos of %dx%d in %.0f ms\n", kPhotos, kPhotoSize.width(), kPhotoSize.height(),
                ms(clock.nsecsElapsed()));
    std::vector<double> figures;
    for (int run = 0; run < kPasteRounds; ++run) {
        QList<QUrl> urls;
        for (int i = 0; i < photos.size(); ++i) {
            // The run number in the name gives every paste paths not seen before, so an image kept
            // by path can't be reused.
            const QString copy = folder.filePath(QStringLiteral("run%1-%2.jpg").arg(run).arg(i));
            QFile::copy(photos[i], copy);
            urls.push_back(QUrl::fromLocalFile(copy));
        }
        auto* data = new QMimeData;
        data->setUrls(urls);
        // The clipboard takes ownership of `data`, so it isn't deleted here. The events are then
        // run so that news of the change is delivered before the clock starts.
        QGuiApplication::clipboard()->setMimeData(data);
        QCoreApplication::processEvents();

        // A new watch for each run starts with no screen found, and it must be in place before the
        // key is sent.
        CaptionPaintWatch watch;
        clock.restart();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(&field, &press);
        // The pointer is set just before the screen paints, but the loop tests it only after the
        // events have run, so the figure includes that paint.
        runUntil([&] { return watch.painted; });
        figures.push_back(ms(clock.nsecsElapsed()));
        MediaCaptionScreen* screen = watch.painted;
        // A screen with fewer files would have done less work, so a mismatch is reported beside
        // the figures; the run still counts.
        if (screen->files().size() != std::size_t(kPhotos))
            std::printf("the caption screen holds %zu files, not %d\n", screen->files().size(), kPhotos);
        screen->closeButton()->click();
        // Waits for the dialog to leave the router's stack, so the next paste starts from the page
        // alone. This and the key release fall outside the timed span.
        runUntil([&] { return !dialogOpen(router); });
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QApplication::sendEvent(&field, &release);
    }
    printFigures("paste 10 photos to caption paint", figures);
    return 0;
}
