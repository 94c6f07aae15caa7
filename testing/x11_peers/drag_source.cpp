// A second program on the X display that drags files, for drop tests: a small window at the given place
// that starts a copy-or-move drag of the given files when a button is pressed in it (xdotool presses and
// moves the pointer). Prints "shown" once the window is on screen, then "dragging" and, when the drag has
// ended, "dropped copy", "dropped move" or "dropped none". It goes on serving the dragged data to the target
// and ends when its input closes.
//   drag_source X Y FILE...
#include <QtCore/QMimeData>
#include <QtCore/QSocketNotifier>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QRasterWindow>

#include <unistd.h>
#include <cstdio>

namespace {

constexpr int kSide = 80;

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class DragSource : public QRasterWindow {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {}

protected:
    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !announced_) {
            announced_ = true;
            say("shown");
        }
    }
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), Qt::darkCyan); }
    void mousePressEvent(QMouseEvent*) override {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        say(action == Qt::CopyAction   ? "dropped copy"
            : action == Qt::MoveAction ? "dropped move"
                                       : "dropped none");
    }

private:
    QList<QUrl> urls_;
    bool announced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        say("usage: drag_source X Y FILE...");
        return 2;
    }
    QList<QUrl> urls;
    for (const QString& path : args.mid(3)) urls.push_back(QUrl::fromLocalFile(path));
    DragSource window(urls);
    window.setFlags(Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(args[1].toInt(), args[2].toInt(), kSide, kSide);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
