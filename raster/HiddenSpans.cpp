// The depth test of a whole span ahead of its routine.
#include "raster/HiddenSpans.h"

#include "raster/HiddenSpanTests.h"

bool spanHidden(const ScanlineVariables& span, SpanDepthTest test)
{
    if (span.rx <= span.lx)
        return false;
    switch (test) {
    case SpanDepthTest::LESS:
        return hiddenSpans::everyPixelFails<SpanDepthTest::LESS>(span, depthGradientOf(span.dz_dx));
    case SpanDepthTest::EQUAL:
        return hiddenSpans::everyPixelFails<SpanDepthTest::EQUAL>(span, depthGradientOf(span.dz_dx));
    default:
        return false;
    }
}
