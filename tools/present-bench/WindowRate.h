// present-bench --level: the walk-through's frame rate in the program's window against the same
// frame loop drawing into memory only.
#pragma once

// Runs the frame loop at the start view of the run directory's level for the given seconds per
// run, drawing with the given number of threads as the program does, alternating the SDL
// display (fullscreen, or windowed) and a memory display three times each, and prints the
// frames per second of each run. Returns the process exit code.
int compareWindowWithMemory(double seconds, bool windowed, int threads);
