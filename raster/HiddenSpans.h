// Spans hidden behind the depth buffer: when every pixel of a span fails the
// depth test, its routine would write back exactly what each pixel holds
// (colour and depth), so the span need not be entered at all.
#pragma once

#include <cstdint>

struct ScanlineVariables;

// The depth test the routines of a triangle apply, or none to rely on: then
// every span is entered (routines that record or count instead of drawing).
enum class SpanDepthTest : std::uint8_t { LESS, EQUAL, UNKNOWN };

// True when every pixel lx <= x < rx of the span in the variables certainly
// fails the test against the depth row at zBufferAddress: each pixel's depth
// is computed with the routines' own single-precision operations, in their
// order, d = trunc(min(max(z * 65536 + i * (dz_dx * 65536), 0), 65534)) at
// the float counter i = x - lx, so the answer is exact, not estimated.
// LESS draws where d < entry, EQUAL where d == entry. An empty span and
// UNKNOWN give false. Reads entries lx .. rx - 1 only, except that a span
// shorter than eight ending at rx >= 8 reads the eight entries rx - 8 .. rx - 1
// of its row (those before lx do not count).
bool spanHidden(const ScanlineVariables& span, SpanDepthTest test);
