#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <chrono>
#include <optional>
#include <vector>

class QPainter;

namespace tandrell::chat::screens {

inline constexpr int kVoiceWaveformBarCount = 26;
inline constexpr double kVoiceWaveformLowest = 6.0;
inline constexpr double kVoiceWaveformRange = 18.0;

// The decorative bars of a note, each in [6, 24): drawn from a generator seeded by a stable hash of the local
// path when there is one (even empty), else of the address, so a note looks the same in every run.
std::vector<double> voiceWaveformBars(const std::optional<QString>& localPath, const QString& url);

// The mirrored outline through the bars' tops and bottoms, filled in `played` left of the progress and in
// `unplayed` right of it. Draws nothing without bars or width.
void paintVoiceWaveform(QPainter& painter, const QRectF& area, const std::vector<double>& bars,
                        double progress, const QColor& played, const QColor& unplayed);

// "mm:ss": minutes within the hour and seconds within the minute, two digits each; hours are not shown.
QString formatMinutesSeconds(std::chrono::milliseconds duration);

}  // namespace tandrell::chat::screens
