#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace tandrell::testkit {

// A second program on the test's X display, started by a test and ended with it. Waits run the event loop,
// so the test's own windows keep answering the other program meanwhile.
class PeerProcess {
public:
    PeerProcess(const QString& program, const QStringList& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Until the program has printed `line` (a whole line); false when it ended or the deadline passed first.
    bool waitForLine(const QString& line);
    // Until the program has ended; false when the deadline passed first.
    bool waitForExit();
    // Writes `line` and a line break to the program's input.
    void send(const QString& line);
    // The lines printed so far that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) const;
    bool hasPrinted(const QString& line) const;
    // Everything printed so far.
    QString output() const;

private:
    std::unique_ptr<QProcess> process_;
    mutable QString output_;
};

// The clipboard peer: owns the clipboard with `content` (its "hold" flags) until it goes away. Returns once
// it holds it and this process has heard of the change too, so no earlier content is read; check
// hasPrinted("held").
std::unique_ptr<PeerProcess> holdClipboard(const QStringList& content);

// What another program reads from the clipboard: each format it offers with its bytes.
struct ReadClipboard {
    QStringList formats;
    QByteArray bytes(const QString& format) const;
    QList<QByteArray> values;
};
ReadClipboard readClipboardElsewhere();

// Runs xdotool with `arguments` to its end; false when it failed.
bool runXdotool(const QStringList& arguments);

// The drag source: a small window at (x, y) that drags `files` when a button is pressed in it.
std::unique_ptr<PeerProcess> startDragSource(int x, int y, const QStringList& files);

// The tray host (tray_host.cpp): serves the display's system tray once it has printed "ready"; check
// hasPrinted("ready"). Its "click" and "key NAME" commands act on the docked icon and the keyboard.
std::unique_ptr<PeerProcess> startTrayHost();

}  // namespace tandrell::testkit
