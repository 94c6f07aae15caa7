#pragma once

#include "core/models/json.h"

#include <QtCore/QString>

namespace tandrell::bench {

// The agent who writes every other message of the benchmarks' long threads.
inline constexpr int kThreadAgent = 900;

// Message `i` of a long thread, in the server's JSON: texts of every kind a thread holds (short and long
// lines, markup, code), replies and documents; with `mediaBase` (the double's address of its "/media/"
// files, as voiceNoteName names them) every 50th message is a voice note.
core::models::Json threadMessageJson(int i, int accountId, const QString& mediaBase = {});

// The served name of the voice note message `i` carries.
QString voiceNoteName(int i);
bool carriesVoiceNote(int i);

}  // namespace tandrell::bench
