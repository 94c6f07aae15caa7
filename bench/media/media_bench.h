#pragma once

#include <QtCore/QByteArray>

#include <vector>

namespace tandrell::bench {

double ms(long long nanoseconds);
// Prints median, p95 and max of `figures` (milliseconds) under `name`.
void printFigures(const char* name, std::vector<double> figures);

// A voice note's tap to sound through the production player and cache; prints its figures. Gives the note
// it recorded (AAC in MPEG-4, as the composer records them) for the thread.
QByteArray benchTapToSound();
// A thread of 200 media tiles of the real engine in a 1280 x 800 window; prints its figures.
void benchMediaThread(const QByteArray& voiceNote);

}  // namespace tandrell::bench
