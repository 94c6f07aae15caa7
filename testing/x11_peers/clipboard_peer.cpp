// A second program on the X display for clipboard tests.
//   hold [--text T] [--url U]... [--bytes MIME FILE]... [--string MIME TEXT]...
//     owns the clipboard with that content, prints "held" once it does and "lost" when another program takes
//     it over; ends when its input closes.
//   read
//     prints every format the clipboard offers as "<format> <base64 of its bytes>", one a line, then "end".
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

#include <unistd.h>
#include <cstdio>

namespace {

void say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QMimeData* contentFrom(const QStringList& args) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& flag = args[i];
        const auto next = [&] {
            return i + 1 < args.size() ? args[++i] : QString();
        };
        if (flag == QLatin1String("--text")) {
            data->setText(next());
        } else if (flag == QLatin1String("--url")) {
            urls.push_back(QUrl(next()));
        } else if (flag == QLatin1String("--bytes")) {
            const QString mime = next();
            QFile file(next());
            if (file.open(QIODevice::ReadOnly))
                data->setData(mime, file.readAll());
        } else if (flag == QLatin1String("--string")) {
            const QString mime = next();
            data->setData(mime, next().toUtf8());
        }
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    return data;
}

int hold(QGuiApplication& app, const QStringList& args) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    QObject::connect(clipboard, &QClipboard::dataChanged, &app, [clipboard] {
        if (!clipboard->ownsClipboard())
            say("lost");
    });
    clipboard->setMimeData(contentFrom(args), QClipboard::Clipboard);
    if (!clipboard->ownsClipboard()) {
        say("refused");
        return 1;
    }
    say("held");
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}

int read() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    QTextStream out(stdout);
    if (data != nullptr) {
        for (const QString& format : data->formats())
            out << format << ' ' << data->data(format).toBase64() << '\n';
    }
    out << "end\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(2);
    const QString mode = app.arguments().value(1);
    if (mode == QLatin1String("hold"))
        return hold(app, args);
    if (mode == QLatin1String("read"))
        return read();
    say("usage: hold [--text T] [--url U] [--bytes MIME FILE] [--string MIME TEXT] | read");
    return 2;
}
