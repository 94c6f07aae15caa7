#pragma once

// The conversation screen's wheel frames, memory and idle cost timed at the X server, beside a bare list;
// prints its figures. Each side runs as a child process of this program, `rounds` times in turn. `loaded`:
// the thread's pages are loaded without the road up to the top, which is left out.
void benchThreadFrames(int rounds, bool loaded = false);

// The child side: argv is { program, "frames-child", "anchor" | "program" | "program-loaded" }.
bool isThreadFramesChild(int argc, char** argv);
int runThreadFramesChild(char** argv);
