// span-bench: draws 1000 rows of 600 pixels with a 256 x 256 texture and a
// lightmap through compiled scanline routines and through the C++ reference,
// and prints nanoseconds per pixel and their ratio.
//
// usage: span-bench [--all] [--routines-only] [--span N | --triangles | --fixed-cost | --passes] [--compare FILE]
//                   [--level-zero] [STATE...]
//   --all            every one of the 72 states (default: four representative ones)
//   --passes         the blends and the alpha test of each filter beside its opaque state
//   --routines-only  skip the reference (no ratio)
//   --span N         rows of N pixels (1 .. 600, default 600)
//   --triangles      rows of the lengths small triangles give (each length
//                    near its neighbours', some empty), as in real frames: the
//                    loop exits and last passes are no longer the same every row,
//                    and every pass draws other rows
//   --fixed-cost     the cost of a span of each length 1 .. 16 (passes over the
//                    lengths interleaved, so that load on the machine falls on
//                    all alike) and the least-squares line through them: the
//                    fixed cost per span and the cost per pixel. The same loop
//                    around an empty function is measured and taken off: the
//                    figures are the routine's own
//   --compare FILE   the routines of another stored source too, their passes
//                    interleaved with those of Microcode.dat (not with --passes)
//   --level-zero     a steady mip measure: every pixel samples level 0 (slot 8);
//                    by default the measure falls by 20 a pixel and the spans
//                    reach slot 15, the 2 x 2 level, within 15 pixels
//   STATE            a state by name, e.g. BILINEAR/WRAP/LIGHTMAP/HIGH
// Each figure is the fastest of several passes over the whole frame.
#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

constexpr int ROWS = 1000;
constexpr int LONGEST_SPAN = 600;
constexpr int PITCH = 640;
constexpr int LX = 20;

struct Frame {
    std::vector<std::uint32_t> colour = std::vector<std::uint32_t>(ROWS * PITCH, 0);
    std::vector<std::uint16_t> depth = std::vector<std::uint16_t>(ROWS * PITCH, 0xFFFF);
};

// Row y: about one texel per pixel on the 256 x 256 texture, a mild
// perspective, the lightmap magnified 8 times. The mip measure starts at
// slot 8 (level 0) and, unless steady, falls below zero (slot 15).
// The settings of a run.
struct Workload {
    int span = LONGEST_SPAN;       // pixels per row
    std::vector<int> rowLengths;  // or these, row by row, for several slices of ROWS rows
    int slice = 0;                // the slice drawn
    bool steadyMeasure = false;

    int slices() const { return rowLengths.empty() ? 1 : static_cast<int>(rowLengths.size()) / ROWS; }
    int length(int y) const { return rowLengths.empty() ? span : rowLengths[slice * ROWS + y]; }
    double pixels() const
    {
        double sum = 0;
        for (int y = 0; y < ROWS; ++y)
            sum += length(y);
        return sum;
    }
};

// Rows of a run of small triangles, a pseudo-random height and widest span
// each: the lengths rise and fall row by row as across a triangle. Each pass
// draws another slice, so that the branch predictors cannot learn the rows.
constexpr int TRIANGLE_SLICES = 16;
std::vector<int> triangleRowLengths()
{
    std::vector<int> lengths;
    std::uint32_t state = 12345;
    auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(range));
    };
    while (lengths.size() < TRIANGLE_SLICES * ROWS) {
        const int height = 2 + next(22);
        const int widest = 1 + next(64);
        for (int r = 0; r < height && lengths.size() < TRIANGLE_SLICES * ROWS; ++r) {
            const double fromEdge = std::min(r + 0.5, height - r - 0.5);
            lengths.push_back(static_cast<int>(widest * fromEdge / (height / 2.0)));
        }
    }
    return lengths;
}

void loadRow(ScanlineVariables& span, Frame& frame, int y, const Workload& workload)
{
    span.scanlineAddress = frame.colour.data() + y * PITCH;
    span.zBufferAddress = frame.depth.data() + y * PITCH;
    span.lx = LX;
    span.rx = LX + workload.length(y);
    float w = 1.0f - 0.0002f * y;
    span.w = w;
    span.dw_dx = -0.0002f;
    span.u = 0.013f * w;
    span.du_dx = 0.0039f * w - 0.0002f * 0.013f;
    span.v = (0.002f * y) * w;
    span.dv_dx = 0.0004f * w;
    span.s = 0.01f * w;
    span.ds_dx = 0.0015f * w;
    span.t = (0.0008f * y) * w;
    span.dt_dx = 0.0001f * w;
    span.m = 65536.0f * w * w * 0.0045f;
    span.dm_dx = workload.steadyMeasure ? 0.0f : -20.0f;
    span.z = 0.4f;
    span.dz_dx = 0.00001f;
}

// The processor's cycle counter for this thread (user mode), where the kernel
// offers one: unlike the clock it stops while a virtual machine's processor
// is taken away, so it shows the routine's own cost on a loaded host.
class CycleCounter {
public:
    CycleCounter()
    {
        perf_event_attr attr{};
        attr.size = sizeof attr;
        attr.type = PERF_TYPE_HARDWARE;
        attr.config = PERF_COUNT_HW_CPU_CYCLES;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        descriptor = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    ~CycleCounter()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
    CycleCounter(const CycleCounter&) = delete;
    CycleCounter& operator=(const CycleCounter&) = delete;

    bool available() const { return descriptor >= 0; }
    long long read() const
    {
        long long value = 0;
        if (descriptor < 0 || ::read(descriptor, &value, sizeof value) != sizeof value)
            return 0;
        return value;
    }

private:
    int descriptor;
};

CycleCounter& cycleCounter()
{
    static CycleCounter counter;
    return counter;
}

struct Cost {
    double nanoseconds;  // per pixel, fastest pass
    double cycles;       // per pixel, fewest; 0 without a cycle counter
};

// Other work on the machine only ever slows a pass down, so the fastest pass
// is the most repeatable figure.
double fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

struct PassTime {
    double nanoseconds;
    double cycles;
};

// One pass over the frame's rows.
template <typename DrawRow>
PassTime timePass(Frame& frame, const Workload& workload, DrawRow drawRow)
{
    ScanlineVariables& span = scanlineVariables;
    std::fill(frame.depth.begin(), frame.depth.end(), 0xFFFF);
    long long startCycles = cycleCounter().read();
    auto start = std::chrono::steady_clock::now();
    for (int y = 0; y < ROWS; ++y) {
        loadRow(span, frame, y, workload);
        drawRow();
    }
    auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double, std::nano>(end - start).count(),
            static_cast<double>(cycleCounter().read() - startCycles)};
}

void bindSurfaces(const Texture& texture, const Texture& lightmap)
{
    scanlineVariables.texture = &texture;
    scanlineVariables.lightmapAddress = lightmap.pixels();
}

template <typename DrawRow>
Cost costPerPixel(const Texture& texture, const Texture& lightmap, int passes, const Workload& workload,
                  DrawRow drawRow)
{
    Frame frame;
    bindSurfaces(texture, lightmap);
    std::vector<double> times, cycles;
    Workload slice = workload;
    for (int pass = 0; pass < passes; ++pass) {
        slice.slice = pass % workload.slices();
        PassTime time = timePass(frame, slice, drawRow);
        times.push_back(time.nanoseconds / slice.pixels());
        cycles.push_back(time.cycles / slice.pixels());
    }
    return {fastest(times), fastest(cycles)};
}

constexpr int SHORTEST_SWEPT = 1;
constexpr int LONGEST_SWEPT = 16;
constexpr int SWEEP_PASSES = 100;

using RowDrawer = std::function<void()>;

// For each drawer the fastest pass per span length, in nanoseconds per span;
// the passes of all lengths and drawers take turns.
std::vector<std::vector<double>> costPerSpan(Workload workload, const std::vector<RowDrawer>& drawers)
{
    Frame frame;
    std::vector<std::vector<double>> fastestPass(drawers.size(), std::vector<double>(LONGEST_SWEPT + 1, 1e300));
    for (int pass = 0; pass < SWEEP_PASSES; ++pass)
        for (int length = SHORTEST_SWEPT; length <= LONGEST_SWEPT; ++length)
            for (std::size_t d = 0; d < drawers.size(); ++d) {
                workload.span = length;
                double time = timePass(frame, workload, drawers[d]).nanoseconds;
                fastestPass[d][length] = std::min(fastestPass[d][length], time);
            }
    for (auto& costs : fastestPass)
        for (double& cost : costs)
            cost /= ROWS;
    return fastestPass;
}

__attribute__((noinline)) void emptyRoutine() { asm volatile(""); }

// Cost per span of each length less that of the empty loop, and the line
// fixed + perPixel * length through them.
void printFixedCost(const char* name, const std::vector<double>& routine, const std::vector<double>& empty)
{
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    std::printf("%-42s", name);
    for (int length = SHORTEST_SWEPT; length <= LONGEST_SWEPT; ++length) {
        double cost = routine[length] - empty[length];
        std::printf(" %5.1f", cost);
        n += 1;
        sx += length;
        sy += cost;
        sxx += double(length) * length;
        sxy += length * cost;
    }
    double perPixel = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    std::printf("  | fixed %5.1f ns, %5.2f ns/px\n", (sy - perPixel * sx) / n, perPixel);
}

int stateIndex(int filter, int border, int shading, int precision)
{
    return filter * 24 + border * 8 + shading * 2 + precision;
}

// The index of the state called name ("NEAREST/WRAP/NONE/HIGH"), or -1.
int stateNamed(const char* name)
{
    for (int i = 0; i < SCANLINE_STATE_COUNT; ++i)
        if (std::strcmp(scanlineStateName(scanlineStateAt(i)), name) == 0)
            return i;
    return -1;
}

// The state's routine, or null after saying that it does not assemble.
ScanlineEntry compiledOrReported(const ScanlineState& state, const char* sourcePath = scanlineSourcePath())
{
    try {
        return compiledScanlineRoutine(state, sourcePath);
    } catch (...) {
        std::printf("%-30s does not assemble (see ShaderLog.txt)\n", scanlineStateName(state));
        return nullptr;
    }
}

int sweepSpanLengths(const std::vector<int>& states, const Texture& texture, const Texture& lightmap,
                     const Workload& workload, const char* comparedSource)
{
    std::printf("nanoseconds per span of %d .. %d pixels (fastest of %d interleaved passes of %d rows, %s),"
                " less the empty loop beside them\n",
                SHORTEST_SWEPT, LONGEST_SWEPT, SWEEP_PASSES, ROWS,
                workload.steadyMeasure ? "level 0 throughout" : "mip measure falling to slot 15");
    bindSurfaces(texture, lightmap);
    std::vector<const char*> sources = {scanlineSourcePath()};
    if (comparedSource)
        sources.push_back(comparedSource);
    for (int index : states) {
        ScanlineState state = scanlineStateAt(index);
        std::vector<RowDrawer> drawers = {[] { emptyRoutine(); }};
        for (const char* source : sources) {
            ScanlineEntry routine = compiledOrReported(state, source);
            if (!routine)
                return 1;
            drawers.push_back(routine);
        }
        const auto costs = costPerSpan(workload, drawers);
        for (std::size_t s = 0; s < sources.size(); ++s) {
            std::string name = scanlineStateName(state);
            if (comparedSource)
                name += s == 0 ? " (stored)" : " (compared)";
            printFixedCost(name.c_str(), costs[s + 1], costs[0]);
        }
    }
    return 0;
}

// Per-pixel cost of the routines of two sources, their passes taking turns so
// that load on the machine falls on both alike: the fastest pass of each.
int compareSources(const std::vector<int>& states, const Texture& texture, const Texture& lightmap,
                   const Workload& workload, const char* comparedSource)
{
    constexpr int COMPARED_PASSES = 60;
    std::printf("%-30s %16s %16s %8s\n", "state", "stored ns/px", "compared ns/px", "ratio");
    Frame frame;
    bindSurfaces(texture, lightmap);
    for (int index : states) {
        ScanlineState state = scanlineStateAt(index);
        const ScanlineEntry routines[2] = {compiledOrReported(state), compiledOrReported(state, comparedSource)};
        if (!routines[0] || !routines[1])
            return 1;
        double best[2] = {1e300, 1e300};
        Workload slice = workload;
        for (int pass = 0; pass < COMPARED_PASSES; ++pass) {
            slice.slice = pass / 2 % workload.slices();
            const int r = pass % 2;
            const double time = timePass(frame, slice, routines[r]).nanoseconds / slice.pixels();
            best[r] = std::min(best[r], time);
        }
        std::printf("%-30s %16.2f %16.2f %8.3f\n", scanlineStateName(state), best[0], best[1], best[1] / best[0]);
    }
    return 0;
}

}  // namespace

// The pass states of each filter (unshaded, repeated, per-pixel levels) beside
// the opaque state of that filter: ns per pixel and their ratio to it.
int printPassCosts(const Texture& texture, const Texture& lightmap, const Workload& workload)
{
    struct Modes {
        int alphaTest, blend;
    };
    const Modes modes[] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {3, 0}};
    std::printf("%d rows of %d pixels, 256 x 256 texture; fastest of several passes\n", ROWS, workload.span);
    std::printf("%-48s %13s %16s\n", "state", "routine ns/px", "to the opaque");
    for (int filter = 0; filter < 3; ++filter) {
        double opaque = 0;
        for (const Modes& m : modes) {
            ScanlineState state = scanlineStateAt(stateIndex(filter, 0, 0, 0));
            state.alphaTest = m.alphaTest;
            state.blend = m.blend;
            state.depthWrite = m.blend == 0;
            ScanlineEntry routine = compiledOrReported(state);
            if (!routine)
                return 1;
            const double cost = costPerPixel(texture, lightmap, 15, workload, [&] { routine(); }).nanoseconds;
            if (m.blend == 0 && m.alphaTest == 0)
                opaque = cost;
            std::printf("%-48s %13.2f %16.2f\n", scanlineStateName(state), cost, cost / opaque);
        }
    }
    return 0;
}

int main(int argc, char** argv)
{
    bool all = false;
    bool withReference = true;
    bool fixedCost = false;
    bool passes = false;
    const char* comparedSource = nullptr;
    Workload workload;
    std::vector<int> states;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--all") == 0) {
            all = true;
        } else if (std::strcmp(argv[a], "--routines-only") == 0) {
            withReference = false;
        } else if (std::strcmp(argv[a], "--fixed-cost") == 0) {
            fixedCost = true;
        } else if (std::strcmp(argv[a], "--passes") == 0) {
            passes = true;
        } else if (std::strcmp(argv[a], "--compare") == 0 && a + 1 < argc) {
            comparedSource = argv[++a];
        } else if (std::strcmp(argv[a], "--triangles") == 0) {
            workload.rowLengths = triangleRowLengths();
        } else if (std::strcmp(argv[a], "--level-zero") == 0) {
            workload.steadyMeasure = true;
        } else if (std::strcmp(argv[a], "--span") == 0 && a + 1 < argc) {
            workload.span = std::atoi(argv[++a]);
            if (workload.span < 1 || workload.span > LONGEST_SPAN) {
                std::fprintf(stderr, "span-bench: --span takes 1 .. %d\n", LONGEST_SPAN);
                return 2;
            }
        } else {
            int index = stateNamed(argv[a]);
            if (index < 0) {
                std::fprintf(stderr, "span-bench: unknown state %s\n", argv[a]);
                return 2;
            }
            states.push_back(index);
        }
    }
    if (all) {
        states.clear();
        for (int i = 0; i < SCANLINE_STATE_COUNT; ++i)
            states.push_back(i);
    }
    if (states.empty())
        states = {stateIndex(0, 0, 0, 0), stateIndex(2, 0, 3, 0), stateIndex(1, 0, 3, 1), stateIndex(2, 2, 3, 0)};
    auto texture = makeNoiseTexture(256, 256, 1);
    auto lightmap = makeNoiseLightmap(2);
    if (fixedCost)
        return sweepSpanLengths(states, *texture, *lightmap, workload, comparedSource);
    if (passes)
        return printPassCosts(*texture, *lightmap, workload);
    if (comparedSource)
        return compareSources(states, *texture, *lightmap, workload, comparedSource);

    if (workload.rowLengths.empty())
        std::printf("%d rows of %d pixels", ROWS, workload.span);
    else
        std::printf("%d rows of small triangles, %.1f pixels a row", ROWS, workload.pixels() / ROWS);
    std::printf(", 256 x 256 texture, 128 x 128 lightmap, %s; fastest of several passes\n",
                workload.steadyMeasure ? "level 0 throughout" : "mip measure falling to slot 15");
    std::printf("%-30s %13s %10s %15s %8s\n", "state", "routine ns/px", "cycles/px", "reference ns/px", "ratio");
    if (!cycleCounter().available())
        std::printf("(no cycle counter available: cycles shown as 0)\n");
    for (int index : states) {
        ScanlineState state = scanlineStateAt(index);
        ScanlineEntry routine = compiledOrReported(state);
        if (!routine)
            return 1;
        Cost compiled = costPerPixel(*texture, *lightmap, 15, workload, [&] { routine(); });
        if (!withReference) {
            std::printf("%-30s %13.2f %10.2f\n", scanlineStateName(state), compiled.nanoseconds, compiled.cycles);
            continue;
        }
        Cost reference = costPerPixel(*texture, *lightmap, 3, workload,
                                      [&] { drawReferenceSpan(state, scanlineVariables); });
        std::printf("%-30s %13.2f %10.2f %15.2f %8.1f\n", scanlineStateName(state), compiled.nanoseconds,
                    compiled.cycles, reference.nanoseconds, reference.nanoseconds / compiled.nanoseconds);
    }
    return 0;
}
