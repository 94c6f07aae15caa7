#pragma once

// One run of the demo: the API double as a child process, the program once the double listens, and the
// double's lines told to the user (the agent's always, its request log only when verbose). Ends when the
// program ends, when the double ends, or on SIGINT / SIGTERM / SIGHUP, stopping what it started.

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace tandrell::testkit {

struct DemoRunOptions {
    static constexpr std::chrono::milliseconds kStopTimeout{5000};

    QString apiServer;  // the double's program
    QStringList apiArguments;
    QProcessEnvironment apiEnvironment;
    QString envFile;     // gets "API_URL=<the double's address>"
    QString signInHint;  // told with the double's address
    bool verbose = false;
    QString program;
    QStringList programArguments;
};

class DemoRun : public QObject {
    Q_OBJECT
public:
    explicit DemoRun(DemoRunOptions options);
    ~DemoRun() override;

    // Runs the event loop until the program ends; gives its exit code (1 when it could not start).
    int exec();

private:
    void readApiLines();
    void onApiLine(const QByteArray& line);
    void startProgram(const QString& url);
    void stop(int code);
    void watchSignals();

    DemoRunOptions options_;
    QProcess api_;
    QProcess program_;
    QByteArray apiBuffer_;
    bool programStarted_ = false;
    bool stopping_ = false;
};

}  // namespace tandrell::testkit
