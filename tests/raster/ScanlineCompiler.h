// Compiled scanline routines for the tests and the span benchmark: the stored
// source assembled per render state, bound exactly as the compile step binds it.
#pragma once

#include <string>

#include "raster/ScanlineRoutine.h"
#include "tests/raster/ScanlineReference.h"

// The routine of the state, assembled on first use and kept for the process
// (one for each choice of wideRoutinesChosen()). Throws the integer 0 when the
// source fails to assemble.
ScanlineEntry compiledScanlineRoutine(const ScanlineState& state);
// The same from another stored source (span-bench compares two).
ScanlineEntry compiledScanlineRoutine(const ScanlineState& state, const std::string& sourcePath);

// HALVENOR_ROUTINES set to a value (or unset, for nullptr) while this lives, and as it was
// before afterwards, so that a test can assemble either set of routines.
class RoutinesSetting {
public:
    explicit RoutinesSetting(const char* value);
    ~RoutinesSetting();
    RoutinesSetting(const RoutinesSetting&) = delete;
    RoutinesSetting& operator=(const RoutinesSetting&) = delete;

private:
    bool wasSet_;
    std::string previous_;
};

// The stored source the routines come from (the run directory's Microcode.dat).
const char* scanlineSourcePath();

// The rasterizer compiles its routines from the stored source in the current directory: while
// this lives, that is the source's directory, with the assembler's instruction set and symbols
// ready; the directory before it is current again afterwards.
class InScanlineSourceDirectory {
public:
    InScanlineSourceDirectory();
    ~InScanlineSourceDirectory();
    InScanlineSourceDirectory(const InScanlineSourceDirectory&) = delete;
    InScanlineSourceDirectory& operator=(const InScanlineSourceDirectory&) = delete;
    bool entered() const { return entered_; }

private:
    std::string previous_;
    bool entered_ = false;
};
