// Prints what the system clipboard holds, as another program sees it: "text:" and the text, "image:" and
// the size, "urls:" and the local files, each on its own line.
#include <QtCore/QMimeData>
#include <QtCore/QTextStream>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QTextStream out(stdout);
    if (data == nullptr)
        return 1;
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) out << "urls:" << url.toLocalFile() << "\n";
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        out << "image:" << image.width() << "x" << image.height() << "\n";
    } else if (data->hasText()) {
        out << "text:" << data->text() << "\n";
    }
    return 0;
}
