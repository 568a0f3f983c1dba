// The recording scanline entry and the rig around it.
#include "RasterTestRig.h"

#include <cstring>

#include "app/Globals.h"
#include "raster/ScanlineVariables.h"
#include "raster/TriangleSetup.h"
#include "resources/Texture.h"

namespace {

// recordSpan takes no arguments, so what it records and whom it records for live here. Every rig's
// spans and triangles refer to these same two vectors.
std::vector<RecordedSpan> recorded;
std::vector<RecordedTriangle> recordedTriangles;
const Rasterizer* recordingFor = nullptr;

void recordSpan()
{
    const ScanlineVariables& sv = scanlineVariables;
    Display& display = *recordingFor->display;
    RecordedSpan span;
    // Dividing the offset by the pitch gives the row and drops any column offset inside it.
    span.row = static_cast<int>((sv.scanlineAddress - display.pixels()) / display.pitch());
    // The difference counts 16-bit entries, not bytes, so the divisor is the width: entry 320 at
    // width 160 is row 2. The depth buffer must be as wide as the display.
    span.depthRow = static_cast<int>((sv.zBufferAddress - static_cast<std::uint16_t*>(app::depthBuffer->pixels)) /
                                     display.width());
    span.lx = sv.lx;
    span.rx = sv.rx;
    span.z = sv.z;
    span.u = sv.u;
    span.v = sv.v;
    span.s = sv.s;
    span.t = sv.t;
    span.w = sv.w;
    span.m = sv.m;
    span.filter = recordingFor->filter;
    span.precision = recordingFor->precision;
    // No current routine is normal under RasterTestRig::drawTriangle, which calls a routine the
    // rasterizer does not know; -1 marks that.
    span.key = recordingFor->currentRoutine ? recordingFor->currentRoutine->key : -1;
    span.addressing = recordingFor->addressing;
    span.texture = sv.texture;
    recorded.push_back(span);
}

}  // namespace

int recordingRoutinesMade = 0;

void RecordingRoutine::drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c)
{
    recordingFor = rasterizer;
    // Recorded before the setup runs, so a triangle that covers no row still leaves its entry.
    recordedTriangles.push_back({rasterizer->filter,
                                 rasterizer->precision,
                                 key,
                                 rasterizer->currentRoutine == this,
                                 rasterizer->surfaceTexture(),
                                 {int(a->x), int(b->x), int(c->x)},
                                 {a->u, b->u, c->u},
                                 {}});
    std::memcpy(recordedTriangles.back().cornerColour[0], a->colour, 4);
    std::memcpy(recordedTriangles.back().cornerColour[1], b->colour, 4);
    std::memcpy(recordedTriangles.back().cornerColour[2], c->colour, 4);
    setUpTriangle(*rasterizer, a, b, c, &recordSpan);
}

ScanlineRoutine* makeRecordingRoutine(Rasterizer& rasterizer)
{
    ++recordingRoutinesMade;
    return new RecordingRoutine(&rasterizer, rasterizer.stateKey());
}

RasterTestRig::RasterTestRig(int textureWidth, int textureHeight) : spans(recorded), triangles(recordedTriangles)
{
    material.texture = new Texture(Bitmap(32, textureWidth, textureHeight));
    rasterizer.material = &material;
    rasterizer.makeRoutine = &makeRecordingRoutine;
    // The recording routines test no depth: every span reaches them.
    rasterizer.leaveOutHiddenSpans = false;
    // The globals hold one rig at a time: building a second takes them over, and destroying either
    // clears them.
    app::display = &display;
    app::depthBuffer = &depth;
    app::rasterizer = &rasterizer;
    display.lock();
    recorded.clear();
    recordedTriangles.clear();
    recordingRoutinesMade = 0;
}

RasterTestRig::~RasterTestRig()
{
    app::display = nullptr;
    app::depthBuffer = nullptr;
    app::rasterizer = nullptr;
    recordingFor = nullptr;
}

void RasterTestRig::drawTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c)
{
    // The routine lives on the stack and stays out of the cache, so the culling and mode selection
    // of drawPolygon are bypassed.
    RecordingRoutine routine(&rasterizer, rasterizer.stateKey());
    routine.drawTriangle(&a, &b, &c);
}

ScreenVertex screenVertex(float x, float y, float z, float w, float u, float v, float s, float t)
{
    ScreenVertex vertex{x, y, z, w, {0, 0, 0, 0}, u, v, s, t};
    return vertex;
}
