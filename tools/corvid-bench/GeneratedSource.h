// A synthetic scanline-routine source for timing the assembler before the real one exists.
#pragma once

#include <string>

// About `lines` lines shaped like a span routine: conditional mode blocks,
// SSE and integer arithmetic on the shared variables, labels and branches.
std::string generatedScanlineSource(int lines);
