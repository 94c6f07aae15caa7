// The start-up benchmark's anchor: a bare Qt Widgets window program, its own executable with no shell and no
// product library, showing one window of the host's size. The benchmark's probe times it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return QApplication::exec();
}
