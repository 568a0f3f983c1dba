// Measures the triangle setup alone (an empty span routine) and polygon
// drawing through the routine cache, for small, medium and large triangles;
// with a "Microcode.dat" in the working directory also whole triangles drawn
// by the compiled routines, and with the level data ("Quake 3/") the setup
// and whole frames of the walk-through's start position turning on the spot.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/Globals.h"
#include "app/Viewport.h"
#include "math/Camera.h"
#include "raster/RenderContext.h"
#include "raster/RenderStatistics.h"
#include "resources/Level.h"
#include "scene/LevelDraw.h"
#include "corvid/InstructionSet.h"
#include "corvid/SymbolTable.h"
#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/GammaTables.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScreenVertex.h"
#include "raster/TriangleSetup.h"
#include "resources/Material.h"
#include "resources/Texture.h"

namespace {

// Counters shared by the whole benchmark: the row callback is a plain function without a context
// argument, so it can only count in a global. Whoever measures sets them to zero first and reads
// them before anything else draws.
long rowsCalled = 0;
long trianglesSetUp = 0;

void countRow() { ++rowsCalled; }

// Runs the real triangle setup but passes countRow where a span routine would go, so the time is
// that of the setup plus one increment per row.
class EmptyRoutine : public ScanlineRoutine {
public:
    EmptyRoutine(Rasterizer* rasterizer, int key) : ScanlineRoutine(rasterizer, key) {}
    void drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) override
    {
        ++trianglesSetUp;
        setUpTriangle(*rasterizer, a, b, c, &countRow);
    }
};

// Takes the key from the rasterizer's current state and gives the caller a raw pointer from new.
// Installed as makeRoutine, it replaces the compiled routines.
ScanlineRoutine* makeEmptyRoutine(Rasterizer& rasterizer)
{
    return new EmptyRoutine(&rasterizer, rasterizer.stateKey());
}

// Counter-clockwise triangles of about the given size, inside 640 x 480.
std::vector<ScreenVertex> makeTriangles(int count, float size, std::mt19937& random)
{
    // Corners reach from 0.3 size before to 1.3 sizes after (x, y).
    std::uniform_real_distribution<float> px(0.35f * size, 640 - 1.35f * size);
    // Jitter moves a corner by at most 0.3 sizes, so these ranges keep 0.05 sizes of margin at
    // each edge. For size 150, y runs from 52.5 to 277.5; the size must stay below about 282 or
    // the y range turns inside out.
    std::uniform_real_distribution<float> py(0.35f * size, 480 - 1.35f * size), jitter(-0.3f, 0.3f);
    std::vector<ScreenVertex> vertices;
    for (int i = 0; i < count; ++i) {
        const float x = px(random), y = py(random);
        const float corners[3][2] = {{x, y},
                                     {x + size * jitter(random), y + size * (1 + jitter(random))},
                                     {x + size * (1 + jitter(random)), y + size * jitter(random)}};
        // Triangles lie flat, three vertices each: triangle i starts at index 3 * i, which the
        // callers rely on.
        for (const auto& c : corners)
            vertices.push_back({c[0], c[1], 0.5f, 0.02f, {0, 0, 0, 0}, c[0] / 256, c[1] / 256, 0.3f, 0.6f});
    }
    return vertices;
}

// Average time of one draw(i), loop overhead included. Neither count nor repeats may be zero, as
// their product is the divisor.
template <typename Draw>
double nanosecondsPer(int count, int repeats, Draw draw)
{
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
        for (int i = 0; i < count; ++i)
            draw(i);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(count) * repeats);
}

bool fileExists(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file)
        std::fclose(file);
    return file != nullptr;
}

// Frames of the level from its start position, turning through a full circle.
void measureLevel(HeadlessDisplay& display, ColorBuffer& depth, bool compiled)
{
    Camera camera;
    camera.frustum.planes[Frustum::Near].d = -10.0f;
    camera.frustum.planes[Frustum::Far].d = 5000.0f;
    // A quarter of a circle in radians, 90 degrees.
    camera.setFieldOfView(1.5707964f);
    Viewport viewport{&display, &camera, 0, 0, 640, 480};
    RenderContext context;
    Rasterizer rasterizer(&display);
    // Left alone, the rasterizer makes its own routines, which is why main initialises Corvid
    // before asking for the compiled run.
    if (!compiled)
        rasterizer.makeRoutine = &makeEmptyRoutine;
    app::rasterizer = &rasterizer;
    app::renderContext = &context;
    app::currentViewport = &viewport;
    Level level;
    level.load("Quake 3/", "q3dm7.bsp");
    camera.position = {420, -150, 50};
    const int frames = 64;
    // One untimed turn compiles every routine the view needs.
    double seconds = 0;
    long polygons = 0, vertices = 0, triangles = 0;
    for (int turn = 0; turn < 2; ++turn) {
        // Every total restarts with the turn, so only the second turn's figures survive the loop.
        trianglesSetUp = 0;
        polygons = vertices = 0;
        seconds = 0;
        for (int f = 0; f < frames; ++f) {
            // Steps of 5.625 degrees: frame 16 looks 90 degrees round, and frame 63 stops one step
            // short of repeating frame 0.
            camera.angles = {0, 0, f * 6.2831853f / frames};
            display.lock();
            fill(depth, 0xFFFF);
            // The clock covers drawLevel alone; locking and clearing the depth buffer stay
            // outside.
            const auto start = std::chrono::steady_clock::now();
            drawLevel(level);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            display.unlock();
            polygons += renderStatistics.polygonCount;
            vertices += renderStatistics.vertexCount;
            // The statistics add up across draws, so they are cleared once read; otherwise earlier
            // frames would be counted again.
            renderStatistics.reset();
            ++app::frameNumber;
        }
        triangles = trianglesSetUp;
    }
    if (compiled) {
        std::printf("level frames, compiled routines: %.2f ms per frame (%ld polygons, %ld vertices per frame)\n",
                    1e3 * seconds / frames, polygons / frames, vertices / frames);
    } else {
        // For example, 0.32 s for 64 frames and 640000 triangles prints 5.00 ms per frame, 10000
        // triangles and 500 ns per triangle.
        std::printf("level frames, empty routine: %.2f ms per frame, %ld triangles set up per frame, "
                    "%.0f ns per triangle including traversal, transform and clipping\n",
                    1e3 * seconds / frames, triangles / frames, 1e9 * seconds / triangles);
    }
    // The viewport is a local of this function, so the global must not keep its address.
    app::currentViewport = nullptr;
    // The last frame left the display unlocked; main locked it before the call and goes on drawing
    // afterwards.
    display.lock();
}

}  // namespace

int main()
{
    // Line buffering shows each finished row at once, even when the output goes to a file or pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    detectProcessorFeatures();
    initialiseGammaTables();
    HeadlessDisplay display(640, 480);
    ColorBuffer depth(640, 480, 16);
    Material material;
    material.texture = new Texture(Bitmap(32, 256, 256));
    material.texture->buildMipChain();
    Rasterizer rasterizer(&display);
    rasterizer.material = &material;
    rasterizer.makeRoutine = &makeEmptyRoutine;
    app::display = &display;
    app::depthBuffer = &depth;
    app::rasterizer = &rasterizer;
    display.lock();

    // A fixed seed repeats the same triangles on every run. The generator is not restarted between
    // sizes or for the compiled section, so each table row has its own set.
    std::mt19937 random(1);
    const int count = 20000;
    std::printf("%-8s %10s %12s %14s %16s\n", "size", "rows/tri", "setup ns/tri", "setup ns/row", "drawPolygon ns");
    for (float size : {3.0f, 10.0f, 40.0f, 150.0f}) {
        const std::vector<ScreenVertex> v = makeTriangles(count, size, random);
        const int repeats = size < 50 ? 20 : 4;
        EmptyRoutine routine(&rasterizer, 0);
        // The drawPolygon measurement of the previous size also counted rows. For the same reason
        // the rows per triangle are worked out before drawPolygon runs below.
        rowsCalled = 0;
        const double setup = nanosecondsPer(
            count, repeats, [&](int i) { routine.drawTriangle(&v[3 * i], &v[3 * i + 1], &v[3 * i + 2]); });
        const double rows = static_cast<double>(rowsCalled) / (static_cast<double>(count) * repeats);
        const double polygon = nanosecondsPer(count, repeats, [&](int i) { rasterizer.drawPolygon(&v[3 * i], 3); });
        std::printf("%-8.0f %10.1f %12.1f %14.2f %16.1f\n", size, rows, setup, rows > 0 ? setup / rows : 0.0, polygon);
    }
    std::printf("routines in the cache: %d\n", rasterizer.routineCount());

    const bool haveLevel = fileExists("Quake 3/maps/q3dm7.bsp");
    if (haveLevel)
        measureLevel(display, depth, false);
    if (!fileExists("Microcode.dat")) {
        std::printf("no Microcode.dat here: compiled routines not measured\n");
        return 0;
    }
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    // A second rasterizer, because the first has makeEmptyRoutine installed and its cache already
    // holds empty routines.
    Rasterizer compiled(&display);
    compiled.material = &material;
    app::rasterizer = &compiled;
    std::printf("\ncompiled routines (setup and pixels, 256 x 256 texture, no lightmap)\n");
    std::printf("%-8s %16s %14s\n", "size", "drawPolygon ns", "ns per pixel");
    try {
        for (float size : {3.0f, 10.0f, 40.0f, 150.0f}) {
            const std::vector<ScreenVertex> v = makeTriangles(count, size, random);
            const int repeats = size < 50 ? 10 : 2;
            compiled.drawPolygon(&v[0], 3);  // compiles outside the measurement
            fill(depth, 0xFFFF);
            const double polygon = nanosecondsPer(count, repeats, [&](int i) {
                // Clears the depth ten times per pass of 20000 triangles, so depths do not pile up
                // over the whole run. The clearing is part of the measured time.
                if (i % 2000 == 0)
                    fill(depth, 0xFFFF);
                compiled.drawPolygon(&v[3 * i], 3);
            });
            // Pixels are estimated from the unjittered right triangle: size 10 counts as 50
            // pixels, so 500 ns gives 10 ns per pixel.
            std::printf("%-8.0f %16.1f %14.2f\n", size, polygon, polygon / (0.5 * size * size));
        }
    } catch (const char* message) {
        std::printf("compile failed: %s\n", message);
    } catch (...) {
        std::printf("compile failed (see ShaderLog.txt)\n");
    }
    std::printf("routines compiled: %d\n", compiled.routineCount());
    if (haveLevel) {
        try {
            measureLevel(display, depth, true);
        } catch (...) {
            std::printf("level frames failed\n");
        }
    }
    return 0;
}
