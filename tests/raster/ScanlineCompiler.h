// Compiled scanline routines for the tests and the span benchmark: the stored
// source assembled per render state, bound exactly as the compile step binds it.
#pragma once

#include <string>

#include "raster/ScanlineRoutine.h"
#include "tests/raster/ScanlineReference.h"

// The routine of the state, assembled on first use and kept for the process.
// Throws the integer 0 when the source fails to assemble.
ScanlineEntry compiledScanlineRoutine(const ScanlineState& state);
// The same from another stored source (span-bench compares two).
ScanlineEntry compiledScanlineRoutine(const ScanlineState& state, const std::string& sourcePath);

// The stored source the routines come from (the run directory's Microcode.dat).
const char* scanlineSourcePath();
