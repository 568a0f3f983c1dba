// Recording a frame's triangles and drawing their rows on several threads.
#include "raster/FrameBands.h"

#include <algorithm>

#include "app/Globals.h"
#include "raster/Rasterizer.h"

FrameBands::FrameBands(int threads)
{
    if (threads < 1)
        threads = 1;
    for (int i = 0; i < threads; ++i)
        workers.push_back(std::make_unique<Worker>());
    for (int i = 1; i < threads; ++i)
        workers[i]->thread = std::thread(&FrameBands::serve, this, i);
}

FrameBands::~FrameBands()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::unique_ptr<Worker>& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

void FrameBands::record(Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b,
                        const ScreenVertex* c)
{
    const SpanTarget here = spanTargetOf(*rasterizer.display, *app::depthBuffer);
    // The process-wide record gathers the per-triangle values, so that a
    // lightmap stays bound from one triangle to the next as with one thread.
    Kept kept;
    if (!prepareTriangle(rasterizer, a, b, c, here, scanlineVariables, kept.triangle))
        return;
    kept.variables = scanlineVariables;
    kept.key = rasterizer.stateKey();
    for (std::unique_ptr<Worker>& worker : workers)
        if (!worker->routines[kept.key])
            worker->routines[kept.key] = std::make_unique<CompiledRoutine>(&rasterizer, worker->variables);
    triangles.push_back(kept);
}

void FrameBands::finish(Rasterizer& rasterizer)
{
    if (triangles.empty())
        return;
    target = spanTargetOf(*rasterizer.display, *app::depthBuffer);
    dealRows(target.height);
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending = threadCount() - 1;
        ++generation;
    }
    wake.notify_all();
    drawRows(0);
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [this] { return pending == 0; });
    triangles.clear();
}

// Strip s of STRIP_ROWS rows goes to thread s mod threads.
void FrameBands::dealRows(int height)
{
    if (height == dealtHeight)
        return;
    const int threads = threadCount();
    for (int k = 0; k < threads; ++k) {
        Worker& worker = *workers[k];
        worker.owned.assign(height, 0);
        worker.next.assign(height + 1, height);
        worker.previous.assign(height + 1, -1);
        for (int y = 0; y < height; ++y)
            worker.owned[y] = (y / STRIP_ROWS) % threads == k;
        for (int y = height - 1; y >= 0; --y)
            worker.next[y] = worker.owned[y] ? y : worker.next[y + 1];
        for (int y = 0, last = -1; y < height; ++y) {
            if (worker.owned[y])
                last = y;
            worker.previous[y] = last;
        }
    }
    dealtHeight = height;
}

void FrameBands::drawRows(int index)
{
    Worker& worker = *workers[index];
    const RowSet rows{worker.owned.data(), worker.next.data(), worker.previous.data()};
    for (const Kept& kept : triangles) {
        const PreparedTriangle& triangle = kept.triangle;
        const int top = std::max(triangle.yStart, 0);
        if (top >= target.height || rows.next[top] >= triangle.yEnd)
            continue;
        worker.variables = kept.variables;
        walkTriangle(triangle, worker.variables, worker.routines[kept.key]->entry, target, &rows);
    }
}

void FrameBands::serve(int index)
{
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping)
            return;
        seen = generation;
        lock.unlock();
        drawRows(index);
        lock.lock();
        if (--pending == 0)
            done.notify_one();
    }
}

int defaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}
