// Process-wide processor feature flags.
#pragma once

extern bool cpuidAvailable;
extern bool mmxAvailable;
extern bool sseAvailable;

// EFLAGS ID-bit test, CPUID leaf 1, and one SSE instruction as a probe.
// Idempotent.
void detectProcessorFeatures();
