#pragma once

#include <QtCore/QStringList>

// The chats pane of the whole host program, signed in against the API double holding 1,000
// conversations: its wheel frames at the X server while the pages arrive, and the program's resident
// memory with every conversation paged in; prints its figures, `rounds` times. `others` are more builds
// of the host program (one from before a change, say), which take turns with this build's in each round.
void benchProgramPane(int rounds, const QStringList& others = {});
