// Recording a frame's triangles and drawing their rows on several threads.
#include "raster/FrameBands.h"

#include <emmintrin.h>
#include <x86intrin.h>

#include <algorithm>
#include <utility>

#include "app/Globals.h"
#include "devices/SpinThenSleep.h"
#include "raster/ColorBuffer.h"
#include "raster/NearestDepths.h"
#include "raster/Rasterizer.h"

using spinThenSleep::spinUntil;

FrameBands::FrameBands(int threads)
{
    if (threads < 1)
        threads = 1;
    firstDrawing = threads <= MOST_THREADS_SETTING_UP_AND_DRAWING ? 0 : 1;
    chosenWay = threads <= MOST_THREADS_NEAREST_DEPTHS_FIRST ? NEAREST_DEPTHS_FIRST : AS_THEY_COME;
    for (int i = 0; i < threads; ++i) {
        workers.push_back(std::make_unique<Worker>());
        if (i >= firstDrawing)
            workers.back()->drawer = i - firstDrawing;
    }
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
    // A triangle keeps at most a point per strip.
    if (kept == BLOCKS * BLOCK || pointsKept + static_cast<int>(stripStarts.size()) > POINTS)
        finish();
    if (!blocks[kept / BLOCK])
        blocks[kept / BLOCK] = std::make_unique<Kept[]>(BLOCK);
    Kept& slot = keptAt(kept);
    // The process-wide record gathers the per-triangle values, so that a
    // lightmap stays bound from one triangle to the next as with one thread.
    if (!prepareTriangle(rasterizer, a, b, c, here, scanlineVariables, slot.triangle))
        return;
    if (!started)
        startFrame(here);
    const TriangleRows rows = rowsOf(slot.triangle, target);
    const int firstStrip = stripOfRow[rows.top], lastStrip = stripOfRow[rows.bottom - 1];
    slot.firstPoint = pointsKept;
    pointsKept += lastStrip - firstStrip + 1;
    stripRanges[kept] = {static_cast<std::uint16_t>(firstStrip), static_cast<std::uint16_t>(lastStrip)};
    slot.planned.store(false, std::memory_order_relaxed);
    slot.variables = scanlineVariables;
    slot.key = rasterizer.stateKey();
    if (nearestFirst) {
        unsettled = unsettled || slot.triangle.depthTest == SpanDepthTest::UNKNOWN;
        blendsWritingDepth = blendsWritingDepth || writesDepthUnderABlend(slot);
    }
    slot.assembled = arrangeRoutines(rasterizer, slot.key);
    published.store(++kept, std::memory_order_release);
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
    const std::size_t entries = static_cast<std::size_t>(target.depthPitch) * target.height;
    if (nearest.size() != entries) {
        nearest.assign(entries, 0xFFFF);
        blending.assign(entries, 0xFFFF);
    }
    const int tiles = (target.width + DEPTH_TILE - 1) / DEPTH_TILE;
    tileStride = (tiles + TILE_GROUP - 1) / TILE_GROUP * TILE_GROUP;
    // A group of tile maxima read from a row's last tile reaches past it.
    tileMaxima.resize(static_cast<std::size_t>(tileStride) * target.height + TILE_GROUP);
    blockMaxima.resize(tileMaxima.size());
    dealStrips(target.height);
    // Published to the drawing threads with the frame's generation; a buffer the frame does
    // not draw into is cleared here.
    clearingDepth = depthToClear && depthToClear->pixels == target.depth;
    if (depthToClear && !clearingDepth)
        fill(*depthToClear, 0xFFFF);
    depthToClear = nullptr;
    nearestFirst = chosenWay == NEAREST_DEPTHS_FIRST;
    frameStarted = __rdtsc();
    {
        std::lock_guard<std::mutex> lock(mutex);
        pending.store(threadCount() - 1, std::memory_order_relaxed);
        generation.fetch_add(1, std::memory_order_release);
    }
    wake.notify_all();
    started = true;
}

void FrameBands::clearDepthWithFrame(ColorBuffer& depth) { depthToClear = &depth; }

void FrameBands::finish()
{
    if (!started) {
        if (depthToClear)
            fill(*std::exchange(depthToClear, nullptr), 0xFFFF);
        return;
    }
    settingUp = __rdtsc() - frameStarted;
    complete.store(true);
    wakeSleepers(true);
    if (firstDrawing == 0) {
        if (clearingDepth && !nearestFirst)
            clearOwnDepthRows(*workers[0]);
        draw(*workers[0], 0, kept, nearestFirst);
        if (nearestFirst)
            drawKept(*workers[0], kept);
    }
    const auto drawn = [this] { return pending.load(std::memory_order_acquire) == 0; };
    if (!spinUntil(drawn, SPIN_BEFORE_SLEEPING)) {
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, drawn);
    }
    kept = 0;
    pointsKept = 0;
    planning.store(0, std::memory_order_relaxed);
    published.store(0, std::memory_order_relaxed);
    complete.store(false, std::memory_order_relaxed);
    started = false;
    clearingDepth = false;
    unsettled = false;
    blendsWritingDepth = false;
    if (failure)
        std::rethrow_exception(std::exchange(failure, nullptr));
}

// Cuts the rows into strips, strip j drawn by drawing thread j mod the
// drawing threads, each strip to cost as much as any other by what its rows
// cost the frame before (at a new height, as many rows as any other). The
// strips change only between frames, and any cut draws the same picture.
void FrameBands::dealStrips(int height)
{
    // A thread drawing alone has nothing to share out: one strip, and no triangle is stepped to
    // the start of another.
    const int drawers = threadCount() - firstDrawing;
    const int strips = std::min(height, drawers == 1 ? 1 : drawers * STRIPS_PER_DRAWER);
    if (height != dealtHeight) {
        rowCost.assign(height, 1.0);
        for (std::unique_ptr<Worker>& worker : workers) {
            worker->stripCycles.assign(strips, 0);
            worker->toOwnStrip.resize(strips);
            for (int j = 0; j < strips; ++j)
                worker->toOwnStrip[j] = (worker->drawer - j % drawers + drawers) % drawers;
        }
        dealtHeight = height;
    } else {
        measureRowCosts();
    }
    cutStrips(height, strips);
}

// Each row's cost moves halfway to its strip's cost per row last frame;
// a row costs at least a little, so that a strip over rows that cost
// nothing stays short.
void FrameBands::measureRowCosts()
{
    const int strips = static_cast<int>(stripStarts.size()) - 1;
    std::vector<std::uint64_t>& cycles = workers[firstDrawing]->stripCycles;
    for (std::size_t k = firstDrawing + 1; k < workers.size(); ++k)
        for (int j = 0; j < strips; ++j)
            cycles[j] += std::exchange(workers[k]->stripCycles[j], 0);
    double total = 0;
    for (int j = 0; j < strips; ++j)
        total += static_cast<double>(cycles[j]);
    // A frame that drew nothing says nothing about the rows.
    if (total == 0)
        return;
    weighSettingUpThread(total);
    for (int j = 0; j < strips; ++j) {
        const double perRow = static_cast<double>(std::exchange(cycles[j], 0)) / (stripStarts[j + 1] - stripStarts[j]);
        for (int y = stripStarts[j]; y < stripStarts[j + 1]; ++y)
            rowCost[y] = 0.5 * rowCost[y] + 0.5 * perRow;
    }
    const double least = total / static_cast<double>(rowCost.size()) / 32;
    for (double& cost : rowCost)
        cost = std::max(cost, least);
}

// The thread that sets the triangles up and draws strips too starts on
// them when it has set up the frame. Its strips are to cost less than the
// others' by what makes all end together: with the frame's drawing cost W,
// setting up S and D drawing threads, a share of (W - S (D - 1)) / (W + S)
// of another's (moved halfway there each frame).
void FrameBands::weighSettingUpThread(double drawing)
{
    const int threads = threadCount();
    if (firstDrawing != 0 || threads < 2)
        return;
    const double S = static_cast<double>(settingUp);
    const double share = std::clamp((drawing - S * (threads - 1)) / (drawing + S), 0.0, 1.0);
    settingUpShare = 0.5 * settingUpShare + 0.5 * share;
}

// The part of a drawing thread's cost that strip j is to cost.
double FrameBands::weightOf(int strip) const
{
    return firstDrawing == 0 && strip % threadCount() == 0 ? settingUpShare : 1.0;
}

// Strip j starts at the row where the rows above come to the strips above's
// part of the whole cost, and holds one row at least.
void FrameBands::cutStrips(int height, int strips)
{
    costAbove.resize(height + 1);
    costAbove[0] = 0;
    for (int y = 0; y < height; ++y)
        costAbove[y + 1] = costAbove[y] + rowCost[y];
    stripStarts.assign(strips + 1, height);
    stripStarts[0] = 0;
    double weights = 0;
    for (int j = 0; j < strips; ++j)
        weights += weightOf(j);
    double above = 0;
    int y = 0;
    for (int j = 1; j < strips; ++j) {
        above += weightOf(j - 1);
        const double share = costAbove[height] * above / weights;
        while (y < height && costAbove[y + 1] <= share)
            ++y;
        y = std::clamp(y, stripStarts[j - 1] + 1, height - (strips - j));
        stripStarts[j] = y;
    }
    stripOfRow.resize(height);
    nextStart.resize(height);
    for (int j = 0; j < strips; ++j)
        for (int row = stripStarts[j]; row < stripStarts[j + 1]; ++row) {
            stripOfRow[row] = j;
            nextStart[row] = stripStarts[j + 1];
        }
}

// Plans the walks of kept triangles in order, each taken by one drawing
// thread, up to the last given. Planning steps every row of a triangle:
// taken a little ahead of the drawing, it is shared out among the drawing
// threads and done before any of them needs it.
// A thread that loses a triangle to another leaves the rest to the others
// too, so that the threads do not queue for the count. The first triangle
// untaken as far as the thread saw.
int FrameBands::planUpTo(int last)
{
    int next = planning.load(std::memory_order_relaxed);
    while (next <= last) {
        const int end = std::min(next + PLANNING_TAKEN, last + 1);
        if (!planning.compare_exchange_strong(next, end, std::memory_order_relaxed))
            return next;
        for (; next < end; ++next) {
            Kept& k = keptAt(next);
            planWalk(k.triangle, target, nextStart.data(), k.plan, &points[k.firstPoint]);
            k.planned.store(true, std::memory_order_release);
        }
    }
    return next;
}

// Waits for the plan of kept triangle index, planning it when no thread
// has taken it.
void FrameBands::awaitPlan(int index)
{
    const Kept& k = keptAt(index);
    while (!k.planned.load(std::memory_order_acquire)) {
        if (planning.load(std::memory_order_relaxed) <= index)
            planUpTo(index);
        else
            _mm_pause();
    }
}

// The worker's strips of kept triangles from .. to - 1: with depthsOnly,
// the nearest depths of those that cover whole, otherwise drawn.
void FrameBands::draw(Worker& worker, int from, int to, bool depthsOnly)
{
    const int drawing = threadCount() - firstDrawing;
    const SpanTarget frame = target;
    // The count of triangles taken to plan changes all the time: read only
    // once the thread may have drawn half the way to where it last saw it.
    int taken = planning.load(std::memory_order_relaxed);
    for (int i = from; i < to; ++i) {
        const int ahead = std::min(i + PLANNING_AHEAD, to - 1);
        if (taken <= ahead - PLANNING_AHEAD / 2)
            taken = planUpTo(ahead);
        const StripRange range = stripRanges[i];
        int strip = range.first + worker.toOwnStrip[range.first];
        if (strip > range.last)
            continue;
        const Kept& k = keptAt(i);
        std::uint16_t* depthsTaken = nullptr;
        ScanlineEntry entry = nullptr;
        if (depthsOnly) {
            if (coversWhole(k))
                depthsTaken = nearest.data();
            else if (writesDepthUnderABlend(k))
                depthsTaken = blending.data();
            else
                continue;
        } else {
            try {
                entry = routineFor(worker, k).entry;
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                continue;
            }
        }
        awaitPlan(i);
        if (!depthsOnly)
            worker.variables = k.variables;
        // Reading the time stamp costs: once a piece, the end of one the
        // start of the next.
        std::uint64_t started = __rdtsc();
        for (; strip <= range.last; strip += drawing) {
            const int top = std::max(stripStarts[strip], k.plan.rows.top);
            const int end = std::min(stripStarts[strip + 1], k.plan.rows.bottom);
            if (!depthsOnly && nearestFirst && hiddenBehindTiles(k, strip, top, end))
                continue;
            const WalkPoint& point = points[k.firstPoint + strip - range.first];
            if (depthsOnly)
                lowerPiece(k.triangle, k.plan, point, top, end, depthsTaken, frame);
            else
                walkPiece(k.triangle, k.plan, point, top, end, worker.variables, entry, frame);
            const std::uint64_t ended = __rdtsc();
            worker.stripCycles[strip] += ended - started;
            started = ended;
        }
    }
}

// Once the worker has the nearest depths of all count kept triangles: its
// depth rows start there, then it draws them.
void FrameBands::drawKept(Worker& worker, int count)
{
    settleOwnRows(worker);
    draw(worker, 0, count, false);
}

// The worker's depth rows at the nearest depths of its rows (unless a kept
// triangle forbids it), and the nearest depths back at 0xFFFF. Rows the frame
// clears are started there at once: until now nothing of the frame has read
// or written them.
void FrameBands::settleOwnRows(const Worker& worker)
{
    const int strips = static_cast<int>(stripStarts.size()) - 1;
    for (int j = 0; j < strips; ++j) {
        if (worker.toOwnStrip[j] != 0)
            continue;
        for (int y = stripStarts[j]; y < stripStarts[j + 1]; ++y) {
            std::uint16_t* nearestRow = nearest.data() + static_cast<std::size_t>(y) * target.depthPitch;
            std::uint16_t* depthRow = target.depth + static_cast<std::size_t>(y) * target.depthPitch;
            std::uint16_t* blendingRow = blending.data() + static_cast<std::size_t>(y) * target.depthPitch;
            std::uint16_t* maxima = &tileMaxima[static_cast<std::size_t>(y) * tileStride];
            bool maximaTaken = false;
            if (unsettled) {
                std::fill(nearestRow, nearestRow + target.width, 0xFFFF);
                if (blendsWritingDepth)
                    std::fill(blendingRow, blendingRow + target.width, 0xFFFF);
                if (clearingDepth)
                    std::fill(depthRow, depthRow + target.width, 0xFFFF);
            } else if (blendsWritingDepth) {
                (clearingDepth ? startDepthRowUnderBlends : settleDepthRowUnderBlends)(depthRow, nearestRow,
                                                                                      blendingRow, target.width);
            } else if (clearingDepth) {
                startDepthRow(depthRow, nearestRow, target.width, maxima);
                maximaTaken = true;
            } else {
                settleDepthRow(depthRow, nearestRow, target.width);
            }
            if (clearingDepth)  // entries past the width, where no span reaches
                std::fill(depthRow + target.width, depthRow + target.depthPitch, 0xFFFF);
            if (!maximaTaken)
                depthTileMaxima(depthRow, target.width, maxima);
        }
        for (int y = stripStarts[j]; y < stripStarts[j + 1]; y += TILE_BLOCK)
            gatherBlockMaxima(y, std::min(y + TILE_BLOCK, stripStarts[j + 1]));
    }
}

// The block of rows first .. end - 1: its tiles' largest maxima, at row first.
void FrameBands::gatherBlockMaxima(int first, int end)
{
    const std::size_t at = static_cast<std::size_t>(first) * tileStride;
    for (int t = 0; t < tileStride; t += TILE_GROUP) {
        const std::uint16_t* maxima = &tileMaxima[at + t];
        __m128i largest = _mm_loadu_si128(reinterpret_cast<const __m128i*>(maxima));
        for (int y = first + 1; y < end; ++y) {
            maxima += tileStride;
            // The larger of unsigned words: b + (a - b, held at 0).
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(maxima));
            largest = _mm_adds_epu16(next, _mm_subs_epu16(largest, next));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(&blockMaxima[at + t]), largest);
    }
}

// The worker's depth rows at 0xFFFF, as the frame starts.
void FrameBands::clearOwnDepthRows(const Worker& worker) const
{
    const int strips = static_cast<int>(stripStarts.size()) - 1;
    for (int j = 0; j < strips; ++j) {
        if (worker.toOwnStrip[j] != 0)
            continue;
        std::uint16_t* first = target.depth + static_cast<std::size_t>(stripStarts[j]) * target.depthPitch;
        std::uint16_t* end = target.depth + static_cast<std::size_t>(stripStarts[j + 1]) * target.depthPitch;
        std::fill(first, end, 0xFFFF);
    }
}

// It writes its depth and its colour over every pixel that passes, which
// every pixel does that it is the first to bring that near: bits 8 and up of
// its key at zero (no alpha test, opaque, writing depth, drawn where nearer).
bool FrameBands::coversWhole(const Kept& kept) { return (kept.key & ~Rasterizer::BASE_STATE_BITS) == 0; }

// Its key's blend is not opaque and its depth write not off.
bool FrameBands::writesDepthUnderABlend(const Kept& kept)
{
    return (kept.key & Rasterizer::BLEND_BITS) != 0 && (kept.key & Rasterizer::DEPTH_WRITE_OFF_BIT) == 0;
}

// Every pixel of the kept triangle's rows top .. end - 1 of the strip fails
// its depth test: no tile its columns cross holds a depth it could pass
// against. The strip's blocks of rows that lie inside the rows whole are
// asked at once.
bool FrameBands::hiddenBehindTiles(const Kept& k, int strip, int top, int end) const
{
    const PreparedTriangle& p = k.triangle;
    if (p.depthTest == SpanDepthTest::UNKNOWN)
        return false;
    const int least = leastDepthOfCorners(p.A.q[PreparedTriangle::Z], p.B.q[PreparedTriangle::Z],
                                          p.C.q[PreparedTriangle::Z]);
    // LESS fails where the entry is at most the depth, EQUAL where it is below it.
    const int limit = p.depthTest == SpanDepthTest::LESS ? least : least - 1;
    if (limit < 0)
        return false;
    // The tiles its columns cross, two pixels and more to spare on either side: the column
    // floor(X / 16 -+ 2) of its leftmost and rightmost corner (28.4), held to the target.
    const int lastColumn = target.width - 1;
    const auto tileOf = [lastColumn](std::int32_t column) {
        return std::clamp(column, 0, lastColumn) / DEPTH_TILE;
    };
    const int firstTile = tileOf((std::min(std::min(p.A.X, p.B.X), p.C.X) >> 4) - 2);
    const int lastTile = tileOf((std::max(std::max(p.A.X, p.B.X), p.C.X) >> 4) + 2);
    // Eight tiles a step: a maximum above the limit leaves a word above 0
    // when the limit is taken from it, held at 0. The last step's lanes
    // past the last tile are masked off by a row of LANES.
    static const std::uint16_t LANES[2 * TILE_GROUP] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                        0,      0,      0,      0,      0,      0,      0,      0};
    const int count = lastTile - firstTile + 1;
    static_assert((TILE_GROUP & (TILE_GROUP - 1)) == 0 && (TILE_BLOCK & (TILE_BLOCK - 1)) == 0, "powers of two");
    const int lastGroup = (count - 1) & -TILE_GROUP;  // count >= 1
    const __m128i limits = _mm_set1_epi16(static_cast<short>(limit));
    const __m128i lastLanes = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(LANES + TILE_GROUP - (count - lastGroup)));
    const auto above = [limits](const std::uint16_t* maxima) {
        return _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(maxima)), limits);
    };
    // Whether a row's maxima, or a block's, hold one above the limit.
    const auto anyAbove = [&](const std::vector<std::uint16_t>& rows, int y) {
        const std::uint16_t* maxima = &rows[static_cast<std::size_t>(y) * tileStride + firstTile];
        __m128i over = _mm_and_si128(above(maxima + lastGroup), lastLanes);
        for (int t = 0; t < lastGroup; t += TILE_GROUP)
            over = _mm_or_si128(over, above(maxima + t));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF;
    };
    const int stripTop = stripStarts[strip], stripEnd = stripStarts[strip + 1];
    const int firstBlock = stripTop + ((top - stripTop + TILE_BLOCK - 1) & -TILE_BLOCK);  // top >= stripTop
    int y = top;
    for (; y < end && y < firstBlock; ++y)
        if (anyAbove(tileMaxima, y))
            return false;
    // Whole blocks; the strip's last block may be shorter.
    for (; y < end && (y + TILE_BLOCK <= end || end == stripEnd); y += TILE_BLOCK)
        if (anyAbove(blockMaxima, y))
            return false;
    for (; y < end; ++y)
        if (anyAbove(tileMaxima, y))
            return false;
    return true;
}

// Follows the kept triangles as they are published, drawing them or taking
// their nearest depths, until the frame is complete (then, nearest depths
// first, draws them all). A thread that has caught up spins a little, then
// sleeps until a batch more is published or the frame ends.
void FrameBands::drawWhileKept(int index)
{
    Worker& worker = *workers[index];
    // Nearest depths first, the rows are cleared as they start (settleOwnRows).
    if (clearingDepth && !nearestFirst)
        clearOwnDepthRows(worker);
    int drawn = 0;
    const auto moreOrComplete = [&] {
        return complete.load(std::memory_order_acquire) || published.load(std::memory_order_acquire) > drawn;
    };
    for (;;) {
        const int available = published.load(std::memory_order_acquire);
        if (drawn < available) {
            draw(worker, drawn, available, nearestFirst);
            drawn = available;
            continue;
        }
        if (complete.load(std::memory_order_acquire)) {
            if (drawn == published.load(std::memory_order_acquire)) {
                if (nearestFirst)
                    drawKept(worker, drawn);
                return;
            }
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
// count, and the count is published before the sleepers are looked at (the
// fence keeps the two in order), so one of the two always sees the other.
// The count is published with a plain store between batches: a store that
// waited for the drawers' copies of it to go slowed every triangle down.
void FrameBands::wakeSleepers(bool always)
{
    if (!always && kept % WAKING_BATCH != 0)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (sleepers.load() == 0)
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
