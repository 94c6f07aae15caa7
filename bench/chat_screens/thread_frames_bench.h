#pragma once

// The conversation screen's wheel frames, memory and idle cost timed at the X server, beside a bare list;
// prints its figures. Each side runs as a child process of this program, `rounds` times in turn.
void benchThreadFrames(int rounds);

// The child side: argv is { program, "frames-child", "anchor" | "program" }.
bool isThreadFramesChild(int argc, char** argv);
int runThreadFramesChild(char** argv);
