// Recording a frame's triangles and drawing their rows on several threads.
#include "raster/FrameBands.h"

#include <emmintrin.h>

#include <algorithm>
#include <utility>

#include "app/Globals.h"
#include "raster/Rasterizer.h"

namespace {

// Spins until ready() or the time is up; whether ready.
template <typename Ready>
bool spinUntil(Ready ready, std::chrono::microseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() >= end)
            return ready();
    }
}

}  // namespace

FrameBands::FrameBands(int threads)
{
    if (threads < 1)
        threads = 1;
    firstDrawing = threads <= MOST_THREADS_SETTING_UP_AND_DRAWING ? 0 : 1;
    for (int i = 0; i < threads; ++i)
        workers.push_back(std::make_unique<Worker>());
    for (int i = 1; i < threads; ++i)
        workers[i]->thread = std::thread(&FrameBands::serve, this, i);
}

FrameBands::~FrameBands()
{
    finish();
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::unique_ptr<Worker>& worker : workers)
        if (worker->thread.joinable())
            worker->thread.join();
}

void FrameBands::record(Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c)
{
    // The buffers stay the same from the first triangle of a frame to its end.
    const SpanTarget here = started ? target : spanTargetOf(*rasterizer.display, *app::depthBuffer);
    if (kept == BLOCKS * BLOCK)
        finish();
    if (!blocks[kept / BLOCK])
        blocks[kept / BLOCK] = std::make_unique<Kept[]>(BLOCK);
    Kept& slot = keptAt(kept);
    // The process-wide record gathers the per-triangle values, so that a
    // lightmap stays bound from one triangle to the next as with one thread.
    if (!prepareTriangle(rasterizer, a, b, c, here, scanlineVariables, slot.triangle))
        return;
    slot.variables = scanlineVariables;
    slot.key = rasterizer.stateKey();
    slot.assembled = arrangeRoutines(rasterizer, slot.key);
    if (!started)
        startFrame(here);
    published.store(++kept);
    wakeSleepers(false);
}

// What the drawing threads draw the rasterizer's current state with: the
// cache's routine of the state, which each of them links for its record when
// it first meets the state, in parallel and off this thread. Only when the
// cache holds routines of another kind is the state compiled here, once, for
// the first drawing thread and linked again for the others, before any
// triangle of the state is published.
const CompiledRoutine* FrameBands::arrangeRoutines(Rasterizer& rasterizer, int key)
{
    // Routines already made stay: the code of a key is the same whichever
    // rasterizer's cache it came from.
    if (&rasterizer != arrangedFor) {
        arranged.assign(arranged.size(), false);
        arrangedFor = &rasterizer;
    }
    if (arranged[key])
        return linkedFrom[key];
    const auto* assembled = dynamic_cast<const CompiledRoutine*>(rasterizer.selectRoutine());
    if (!assembled) {
        int k = firstDrawing;
        workers[k]->routines[key] = std::make_unique<CompiledRoutine>(&rasterizer, workers[k]->variables);
        const CompiledRoutine& first = *workers[k++]->routines[key];
        for (; k < threadCount(); ++k)
            workers[k]->routines[key] = std::make_unique<CompiledRoutine>(first, workers[k]->variables);
    }
    arranged[key] = true;
    linkedFrom[key] = assembled;
    return assembled;
}

// The worker's routine of the kept triangle's state, linked on first use.
const CompiledRoutine& FrameBands::routineFor(Worker& worker, const Kept& kept)
{
    std::unique_ptr<CompiledRoutine>& routine = worker.routines[kept.key];
    if (!routine)
        routine = std::make_unique<CompiledRoutine>(*kept.assembled, worker.variables);
    return *routine;
}

// Wakes the drawing threads for the frame's triangles.
void FrameBands::startFrame(const SpanTarget& frameTarget)
{
    target = frameTarget;
    dealRows(target.height);
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.store(threadCount() - 1, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_release);
    }
    wake.notify_all();
    started = true;
}

void FrameBands::finish()
{
    if (!started)
        return;
    complete.store(true);
    wakeSleepers(true);
    if (firstDrawing == 0)
        draw(*workers[0], 0, kept);
    const auto drawn = [this] { return pending.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(drawn, SPIN_BEFORE_SLEEPING)) {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, drawn);
    }
    kept = 0;
    published.store(0, std::memory_order_relaxed);
    complete.store(false, std::memory_order_relaxed);
    started = false;
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

// Strip s of STRIP_ROWS rows goes to drawing thread s mod the drawing threads.
void FrameBands::dealRows(int height)
{
    if (height == dealtHeight)
        return;
    const int threads = threadCount();
    const int drawing = threads - firstDrawing;
    for (int k = 0; k < threads; ++k) {
        Worker& worker = *workers[k];
        worker.owned.assign(height, 0);
        worker.next.assign(height + 1, height);
        worker.previous.assign(height + 1, -1);
        for (int y = 0; y < height; ++y)
            worker.owned[y] = k >= firstDrawing && (y / STRIP_ROWS) % drawing == k - firstDrawing;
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

// The worker's rows of kept triangles from .. to - 1.
void FrameBands::draw(Worker& worker, int from, int to)
{
    const RowSet rows{worker.owned.data(), worker.next.data(), worker.previous.data()};
    const SpanTarget frame = target;
    for (int i = from; i < to; ++i) {
        const Kept& k = keptAt(i);
        const int top = std::max(k.triangle.yStart, 0);
        if (top >= frame.height || rows.next[top] >= k.triangle.yEnd)
            continue;
        ScanlineEntry entry;
        try {
            entry = routineFor(worker, k).entry;
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            continue;
        }
        worker.variables = k.variables;
        walkTriangle(k.triangle, worker.variables, entry, frame, &rows);
    }
}

// Follows the kept triangles as they are published until the frame is
// complete and all of them are drawn. A thread that has caught up spins a
// little, then sleeps until a batch more is published or the frame ends.
void FrameBands::drawWhileKept(int index)
{
    Worker& worker = *workers[index];
    int drawn = 0;
    const auto moreOrComplete = [&] {
        return complete.load(std::memory_order_acquire) || published.load(std::memory_order_acquire) > drawn;
    };
    for (;;) {
        const int available = published.load(std::memory_order_acquire);
        if (drawn < available) {
            draw(worker, drawn, available);
            drawn = available;
            continue;
        }
        if (complete.load(std::memory_order_acquire)) {
            if (drawn == published.load(std::memory_order_acquire))
                return;
            continue;
        }
        if (spinUntil(moreOrComplete, SPIN_BEFORE_SLEEPING))
            continue;
        std::unique_lock<std::mutex> lock(mutex);
        ++sleepers;
        arrived.wait(lock, [&] { return complete.load() || published.load() >= drawn + WAKING_BATCH; });
        --sleepers;
    }
}

// Wakes sleeping drawers at every batch of triangles and at the end of the
// frame. A drawer counts itself asleep before it looks at the published
// count, and the count is published before the sleepers are looked at, so
// one of the two always sees the other.
void FrameBands::wakeSleepers(bool always)
{
    if (sleepers.load() == 0 || (!always && kept % WAKING_BATCH != 0))
        return;
    std::lock_guard<std::mutex> lock(mutex);
    arrived.notify_all();
}

// Waits until a frame after the one seen starts or the bands stop.
void FrameBands::awaitFrame(unsigned seen)
{
    const auto started = [&] { return stopping.load() || generation.load(std::memory_order_acquire) != seen; };
    if (spinUntil(started, SPIN_BEFORE_SLEEPING))
        return;
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait(lock, started);
}

void FrameBands::serve(int index)
{
    unsigned seen = 0;
    for (;;) {
        awaitFrame(seen);
        if (stopping.load())
            return;
        seen = generation.load(std::memory_order_acquire);
        drawWhileKept(index);
        // The last drawer to finish takes the lock, so that the finishing
        // thread either sees the count at zero or is waiting when notified.
        if (pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex);
            done.notify_one();
        }
    }
}

int defaultThreadCount()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(std::min(cores, 8u));
}
