// A frame's spans drawn by several threads. The frame's triangles are set up
// once, on the thread that draws the level, and kept; while they come, every
// other thread draws the rows it owns of each of them, in the order they
// came, through its own record of shared variables and routines linked for
// that record. The rows are dealt out in strips, so no two threads write the
// same pixel. Each triangle is walked once without drawing, a little ahead,
// by whichever drawing thread takes it to plan, which keeps where the walk
// stands at each strip's first row, so a row's spans are those of one walk
// over the whole triangle (the picture is bit for bit that of one thread)
// and a drawing thread steps its own rows only.
// A frame is drawn one of two ways (the picture is the same): each
// triangle's rows drawn as the triangles come, or nearest depths first: a
// drawing thread takes, as the triangles come, the nearest depth that
// triangles covering their pixels whole give its rows, and starts its depth
// rows at one above it before it draws anything once the frame is complete
// (see NearestDepths.h). What lies behind is overdrawn later in the frame
// anyway; its spans, and the rows of triangles behind every depth their
// columns cross, are left out.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "raster/Rasterizer.h"
#include "raster/ScanlineRoutine.h"
#include "raster/ScanlineVariables.h"
#include "raster/TriangleSetup.h"

class Rasterizer;
struct ScreenVertex;

class FrameBands {
public:
    // Strips per drawing thread, dealt out in turn: enough that a thread's
    // rows lie over the screen, few enough that its texels stay near (2 to 4
    // drew the five maps 2 to 14% faster on 8 threads than 8 strips a thread
    // did). The thread that sets the triangles up draws strips too only when
    // there are at most this many threads, a share that makes it end with the
    // others; with more, setting up is its share. Setting up alone, it set a
    // frame of q3dm7 up in half the frame at eight threads and waited out the
    // rest: drawing too made q3dm7 20% faster at four threads and 5 to 10% at
    // eight, and oa_shouse, where setting up is the limit at eight, no slower.
    static constexpr int STRIPS_PER_DRAWER = 3;
    static constexpr int MOST_THREADS_SETTING_UP_AND_DRAWING = 8;
    // With this many threads or fewer, frames are drawn nearest depths first:
    // the thread that sets the triangles up draws most of them, and taking
    // the depths first adds far less than it leaves out (one thread on five
    // maps: 4 to 35% faster, two threads 15 to 40%). With more, as the
    // triangles come: nearest depths first, the drawing threads would wait
    // for the setting up of the whole frame (three threads drew as fast
    // either way, eight 10 to 60% slower nearest depths first).
    static constexpr int MOST_THREADS_NEAREST_DEPTHS_FIRST = 2;

    // threads >= 1, the thread that calls finish among them.
    explicit FrameBands(int threads);
    ~FrameBands();
    FrameBands(const FrameBands&) = delete;
    FrameBands& operator=(const FrameBands&) = delete;

    int threadCount() const { return static_cast<int>(workers.size()); }

    // Sets the triangle up with the rasterizer's surface and keeps it for
    // finish. Each drawing thread links the cache's routine of the state for
    // its own record when it first draws the state.
    // finish rethrows what a drawing thread failed with.
    void record(Rasterizer& rasterizer, const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);

    // Waits until every kept triangle is drawn, draws the calling thread's
    // own rows of them, and forgets them. The display must stay locked from
    // the first triangle kept until finish returns.
    void finish();

    int keptTriangles() const { return kept; }

    // The depth buffer is to start the next frame at 0xFFFF. Each drawing
    // thread clears its own rows of it before it draws anything of the frame
    // (off the thread that sets the frame up); a frame that keeps no triangle
    // has it cleared whole by finish.
    void clearDepthWithFrame(ColorBuffer& depth);

    // How frames are drawn (by default as above, by the threads).
    enum Way { AS_THEY_COME, NEAREST_DEPTHS_FIRST };
    void drawFramesBy(Way way) { chosenWay = way; }

private:
    // A cache line or more each, so that the slot being kept shares no line
    // with those being drawn.
    struct alignas(64) Kept {
        PreparedTriangle triangle;
        // Where its walk points go: the point at its top, then one per strip
        // start below (its strips are in stripRanges).
        int firstPoint;
        // Whether its walk is planned.
        std::atomic<bool> planned;
        WalkPlan plan;
        ScanlineVariables variables;  // the triangle's own values
        int key;
        // The cache's routine of the key, which a drawing thread without a
        // routine of the key links for its record; null when the routines
        // were made as the triangle was kept.
        const CompiledRoutine* assembled;
    };
    struct alignas(64) Worker {
        ScanlineVariables variables;
        std::unique_ptr<CompiledRoutine> routines[Rasterizer::STATE_KEY_COUNT];
        int drawer = -1;  // its place among the drawing threads
        // From strip j, the strips to the thread's first strip at or below.
        std::vector<std::int32_t> toOwnStrip;
        // Time stamp counts spent on each strip, for the next frame's strips.
        std::vector<std::uint64_t> stripCycles;
        std::thread thread;
    };

    // Kept triangles live in blocks that stay from frame to frame, in a
    // table that never moves, so a thread may read one while later ones are
    // added. A frame that fills the table is drawn and the table begun anew.
    static constexpr int BLOCK = 1024;
    static constexpr int BLOCKS = 1024;
    Kept& keptAt(int i)
    {
        const unsigned index = static_cast<unsigned>(i);  // never negative: shifted and masked
        return blocks[index / BLOCK][index % BLOCK];
    }
    // The walk points of the kept triangles, in a table that never moves; a
    // frame that fills it is drawn and the table begun anew.
    static constexpr int POINTS = 1 << 15;
    // The strips of each kept triangle's first and last rows, packed apart
    // from the triangles, so that a drawing thread passing over triangles
    // none of whose strips it owns reads a line for sixteen of them.
    struct StripRange {
        std::uint16_t first, last;
    };

    const CompiledRoutine* arrangeRoutines(Rasterizer& rasterizer, int key);
    const CompiledRoutine& routineFor(Worker& worker, const Kept& kept);
    int planUpTo(int last);
    void awaitPlan(int index);
    // How many triangles beyond the one it draws a drawing thread plans.
    static constexpr int PLANNING_AHEAD = 32;
    // Triangles taken to plan at a time, so that the threads seldom contend
    // for the count.
    static constexpr int PLANNING_TAKEN = 4;
    void startFrame(const SpanTarget& frameTarget);
    void dealStrips(int height);
    void measureRowCosts();
    void cutStrips(int height, int strips);
    void weighSettingUpThread(double drawing);
    double weightOf(int strip) const;
    void draw(Worker& worker, int from, int to, bool depthsOnly);
    void drawKept(Worker& worker, int drawn);
    void settleOwnRows(const Worker& worker);
    static bool coversWhole(const Kept& kept);
    static bool writesDepthUnderABlend(const Kept& kept);
    void gatherBlockMaxima(int first, int end);
    bool hiddenBehindTiles(const Kept& kept, int strip, int top, int end) const;
    void drawWhileKept(int index);
    void serve(int index);
    void wakeSleepers(bool always);

    void awaitFrame(unsigned seen);
    void clearOwnDepthRows(const Worker& worker) const;

    // Waking a sleeping thread costs a good part of a frame on a virtual
    // machine's idle processors, so a thread that expects work soon waits for
    // it awake this long before it sleeps: drawers between frames and while
    // caught up with the triangles, the thread that finishes for the drawers.
    static constexpr std::chrono::microseconds SPIN_BEFORE_SLEEPING{2000};
    static constexpr int WAKING_BATCH = 32;

    std::vector<std::unique_ptr<Worker>> workers;
    // Per key, seen by the thread that keeps the triangles: its routines are
    // arranged, and the cache routine they are linked from (null: made).
    std::vector<bool> arranged = std::vector<bool>(Rasterizer::STATE_KEY_COUNT);
    std::vector<const CompiledRoutine*> linkedFrom = std::vector<const CompiledRoutine*>(Rasterizer::STATE_KEY_COUNT);
    const Rasterizer* arrangedFor = nullptr;  // whose cache linkedFrom points into
    // The first failure of a drawing thread, rethrown by finish.
    std::exception_ptr failure;
    std::unique_ptr<Kept[]> blocks[BLOCKS];
    std::unique_ptr<WalkPoint[]> points{new WalkPoint[POINTS]};
    std::unique_ptr<StripRange[]> stripRanges{new StripRange[BLOCKS * BLOCK]};
    SpanTarget target{};
    int dealtHeight = -1;
    // Strip j holds rows stripStarts[j] .. stripStarts[j + 1] - 1; per row its
    // strip, the next strip's first row, and what the row cost last.
    std::vector<std::int32_t> stripStarts, stripOfRow, nextStart;
    std::vector<double> rowCost, costAbove;
    // Time stamp counts from the frame's first triangle to its finish, and
    // the part of a drawing thread's cost the setting-up thread draws.
    std::uint64_t frameStarted = 0, settingUp = 0;
    double settingUpShare = 1.0;
    int firstDrawing;  // the first thread that draws rows
    // Written for every kept triangle and read by the thread that keeps them
    // alone: on a line of their own, away from what the drawing threads read.
    alignas(64) int kept = 0;
    int pointsKept = 0;
    bool started = false;
    // The depth buffer to clear when the next frame starts, and whether the
    // drawing threads clear their rows in this part of the frame (the first).
    ColorBuffer* depthToClear = nullptr;
    bool clearingDepth = false;
    // The nearest depths of the kept triangles that cover whole, and of those
    // that blend while they write depth (what lies behind them shows
    // through), at the depth buffer's layout, back at 0xFFFF between frames;
    // whether any of the latter was kept; and whether a kept triangle forbids
    // starting the depth rows at the nearest depths (its depth test is not
    // known).
    std::vector<std::uint16_t> nearest, blending;
    bool blendsWritingDepth = false;
    bool unsettled = false;
    // The largest depth of each tile of every row once its depth row starts
    // (see NearestDepths.h); the depths only come nearer from there on. Rows
    // of tileStride entries, a whole number of groups.
    std::vector<std::uint16_t> tileMaxima;
    static constexpr int TILE_GROUP = 8;  // maxima compared at a time
    int tileStride = 0;
    // The strips' rows in blocks of TILE_BLOCK from each strip's first (its
    // last block shorter), and at each block's first row, tile by tile, the
    // largest of the block's rows' maxima: a triangle behind the block's is
    // behind each of its rows'.
    static constexpr int TILE_BLOCK = 8;
    std::vector<std::uint16_t> blockMaxima;
    // The way of drawing the frames.
    Way chosenWay;
    bool nearestFirst = true;
    // Read over and over by drawing threads waiting for triangles; written
    // once a triangle.
    alignas(64) std::atomic<int> published{0};
    std::atomic<bool> complete{false};
    // The first kept triangle no drawing thread has taken to plan.
    alignas(64) std::atomic<int> planning{0};

    alignas(64) std::mutex mutex;
    std::condition_variable wake, done, arrived;
    std::atomic<int> sleepers{0};
    std::atomic<unsigned> generation{0};
    std::atomic<int> pending{0};
    std::atomic<bool> stopping{false};
};

// The thread count a renderer uses when none is asked for: the processor's
// cores, at most 8.
int defaultThreadCount();
