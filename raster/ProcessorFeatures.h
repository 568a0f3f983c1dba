// Process-wide processor feature flags.
#pragma once

extern bool cpuidAvailable;
extern bool mmxAvailable;
extern bool sseAvailable;
// AVX2, with the 256-bit register state enabled by the operating system.
extern bool avx2Available;

// EFLAGS ID-bit test, CPUID leaves 1 and 7, XGETBV, and one SSE instruction
// as a probe. Idempotent.
void detectProcessorFeatures();

// Whether the scanline routines are assembled for the 256-bit registers: when
// AVX2 is available, unless the environment's HALVENOR_ROUTINES is "narrow",
// which keeps the SSE2 routines (the two give the same pixels; the setting is
// there to compare and test both on one machine).
bool wideRoutinesChosen();
