#pragma once

// The open conversation showing other people's worst input (a code block the highlighter overruns on, a
// picture declaring a huge size); prints the longest UI-thread stall while it is opened and scrolled.
void benchOutsideInput();
