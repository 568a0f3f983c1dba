// Measures the triangle setup alone (an empty span routine) and polygon
// drawing through the routine cache, for small, medium and large triangles.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/Globals.h"
#include "devices/HeadlessDisplay.h"
#include "raster/ColorBuffer.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScreenVertex.h"
#include "raster/TriangleSetup.h"
#include "resources/Material.h"
#include "resources/Texture.h"

namespace {

long rowsCalled = 0;

void countRow() { ++rowsCalled; }

class EmptyRoutine : public ScanlineRoutine {
public:
    EmptyRoutine(Rasterizer* rasterizer, int key) : ScanlineRoutine(rasterizer, key) {}
    void drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) override
    {
        setUpTriangle(*rasterizer, a, b, c, &countRow);
    }
};

ScanlineRoutine* makeEmptyRoutine(Rasterizer& rasterizer)
{
    return new EmptyRoutine(&rasterizer, rasterizer.stateKey());
}

// Counter-clockwise triangles of about the given size, inside 640 x 480.
std::vector<ScreenVertex> makeTriangles(int count, float size, std::mt19937& random)
{
    std::uniform_real_distribution<float> px(size, 640 - size), py(size, 480 - size), jitter(-0.3f, 0.3f);
    std::vector<ScreenVertex> vertices;
    for (int i = 0; i < count; ++i) {
        const float x = px(random), y = py(random);
        const float corners[3][2] = {{x, y}, {x + size * jitter(random), y + size * (1 + jitter(random))},
                                     {x + size * (1 + jitter(random)), y + size * jitter(random)}};
        for (const auto& c : corners)
            vertices.push_back({c[0], c[1], 0.5f, 0.02f, {0, 0, 0, 0}, c[0] / 256, c[1] / 256, 0.3f, 0.6f});
    }
    return vertices;
}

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

}  // namespace

int main()
{
    detectProcessorFeatures();
    HeadlessDisplay display(640, 480);
    ColorBuffer depth(640, 480, 16);
    Material material;
    material.texture = new Texture(Bitmap(32, 256, 256));
    Rasterizer rasterizer(&display);
    rasterizer.material = &material;
    rasterizer.makeRoutine = &makeEmptyRoutine;
    app::display = &display;
    app::depthBuffer = &depth;
    app::rasterizer = &rasterizer;
    display.lock();

    std::mt19937 random(1);
    const int count = 20000;
    std::printf("%-8s %10s %12s %14s %16s\n", "size", "rows/tri", "setup ns/tri", "setup ns/row",
                "drawPolygon ns");
    for (float size : {3.0f, 10.0f, 40.0f, 150.0f}) {
        const std::vector<ScreenVertex> v = makeTriangles(count, size, random);
        const int repeats = size < 50 ? 20 : 4;
        EmptyRoutine routine(&rasterizer, 0);
        rowsCalled = 0;
        const double setup = nanosecondsPer(count, repeats, [&](int i) {
            routine.drawTriangle(&v[3 * i], &v[3 * i + 1], &v[3 * i + 2]);
        });
        const double rows = static_cast<double>(rowsCalled) / (static_cast<double>(count) * repeats);
        const double polygon = nanosecondsPer(count, repeats, [&](int i) {
            rasterizer.drawPolygon(&v[3 * i], 3);
        });
        std::printf("%-8.0f %10.1f %12.1f %14.2f %16.1f\n", size, rows, setup, rows > 0 ? setup / rows : 0.0,
                    polygon);
    }
    std::printf("routines in the cache: %d\n", rasterizer.routineCount);
    return 0;
}
