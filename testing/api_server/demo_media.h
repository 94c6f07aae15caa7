#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <chrono>

namespace tandrell::testkit {

// Small media made at start for the demo conversations, so the repository holds no binary files.

// A mono 16-bit PCM WAV of a tone that rises and falls like speech, `length` long.
QByteArray demoVoiceNote(std::chrono::milliseconds length);

// A one-page PDF showing `line`.
QByteArray demoDocument(const QString& line);

// A short VP8 WebM clip with a tone, made by GStreamer's gst-launch-1.0; empty (and a line on standard error)
// when it cannot be made.
QByteArray demoVideo();

}  // namespace tandrell::testkit
