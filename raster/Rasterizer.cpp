// The render state and the routine cache, one routine per state key.
#include "raster/Rasterizer.h"

#include "raster/ColorBuffer.h"
#include "raster/FrameBands.h"
#include "raster/RenderStatistics.h"
#include "resources/Material.h"

static_assert(RenderStatistics::STATE_KEYS == Rasterizer::STATE_KEY_COUNT, "every key is counted");

Rasterizer::Rasterizer(Display* display) : display(display) {}

// Makes a routine for the current state and stores it as the cache's last
// entry.
ScanlineRoutine* Rasterizer::appendRoutine()
{
    std::unique_ptr<ScanlineRoutine> routine(makeRoutine(*this));
    routines.push_back(std::move(routine));
    ScanlineRoutine* made = routines.back().get();
    // Found by the key it was made with (a substitute maker may give any);
    // the first routine made with a key stays the one found for it.
    if (made->key >= 0 && made->key < STATE_KEY_COUNT && !routineOfKey[std::size_t(made->key)])
        routineOfKey[std::size_t(made->key)] = made;
    return made;
}

void Rasterizer::clearDepth(ColorBuffer& depth)
{
    if (bands)
        bands->clearDepthWithFrame(depth);
    else
        fill(depth, 0xFFFF);
}

void Rasterizer::finishFrame()
{
    blendedSurfaces.drawAll(*this);
    if (bands)
        bands->finish();
}
