#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>

namespace tandrell::testkit {

// Runs a GStreamer pipeline, written as gst-launch-1.0 takes it, to its end: how tests and the demo make
// media at run time instead of keeping binary files. Empty when it ran cleanly, else what went wrong.
inline QString runGstPipeline(const QString& pipeline, std::chrono::milliseconds limit) {
    QProcess gst;
    gst.start(QStringLiteral("gst-launch-1.0"),
              QStringList{QStringLiteral("-q")} + QProcess::splitCommand(pipeline));
    if (!gst.waitForFinished(int(limit.count()))) {
        gst.kill();
        gst.waitForFinished();
        return QStringLiteral("gst-launch-1.0 did not finish: ") + gst.errorString();
    }
    if (gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0)
        return QStringLiteral("gst-launch-1.0 failed: ") + QString::fromUtf8(gst.readAllStandardError());
    return {};
}

}  // namespace tandrell::testkit
