// The render state and the routine cache, one routine per state key.
#include "raster/Rasterizer.h"

#include <cstring>

Rasterizer::Rasterizer(Display* display) : display(display) {}

Rasterizer::~Rasterizer()
{
    for (int i = 0; i < routineCount; ++i)
        delete routines[i];
    delete[] routines;
}

int Rasterizer::stateKey() const
{
    return (filter & 3) | ((addressing & 3) << 2) | ((shading & 3) << 4) | ((precision & 3) << 6);
}

ScanlineRoutine* Rasterizer::selectRoutine()
{
    const int key = stateKey();
    for (int i = 0; i < routineCount; ++i)
        if (routines[i]->key == key)
            return routines[i];
    return appendRoutine();
}

// Makes a routine for the current state and stores it as the cache's last
// entry; the array grows by exactly one element.
ScanlineRoutine* Rasterizer::appendRoutine()
{
    ScanlineRoutine* routine = makeRoutine(*this);
    ScanlineRoutine** grown;
    try {
        grown = new ScanlineRoutine*[routineCount + 1];
    } catch (...) {
        delete routine;
        throw;
    }
    if (routineCount > 0)
        std::memcpy(grown, routines, sizeof(ScanlineRoutine*) * routineCount);
    grown[routineCount] = routine;
    delete[] routines;
    routines = grown;
    ++routineCount;
    return routine;
}
