// The calling contract of every compiled scanline routine: callee-saved
// registers, stack, flags, x87 and SSE control state, an empty x87 stack, the
// shared variables left as they were, and nothing drawn for empty spans.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstddef>
#include <cstring>

#include "tests/raster/ScanlineCompiler.h"
#include "tests/raster/ScanlineReference.h"
#include "tests/raster/ScanlineScene.h"

namespace {

// What the machine looked like right after the routine returned.
struct CallRecord {
    std::uint32_t ebx, esi, edi, ebp;   // offsets 0, 4, 8, 12
    std::uint32_t espBefore, espAfter;  // 16, 20
    std::uint32_t eflags;               // 24
    std::uint32_t mxcsr;                // 28
    std::uint16_t fpuControl;           // 32
    // Fills the gap after the 16-bit control word, so that the seven words of the x87 environment
    // (28 bytes) start at 36.
    std::uint16_t padding;
    std::uint32_t fpuEnvironment[7];  // 36: control, status, tag word, ...
};
// The assembly below writes through literal offsets; these checks stop the build when a field
// moves.
static_assert(offsetof(CallRecord, espBefore) == 16, "layout read by callScanlineEntry");
static_assert(offsetof(CallRecord, eflags) == 24, "layout read by callScanlineEntry");
static_assert(offsetof(CallRecord, mxcsr) == 28, "layout read by callScanlineEntry");
static_assert(offsetof(CallRecord, fpuControl) == 32, "layout read by callScanlineEntry");
static_assert(offsetof(CallRecord, fpuEnvironment) == 36, "layout read by callScanlineEntry");

// The assembly repeats these four values as literals, so a change has to be made in both places.
constexpr std::uint32_t SENTINEL_EBX = 0x1B1B1B1B;
constexpr std::uint32_t SENTINEL_ESI = 0x5E5E5E5E;
constexpr std::uint32_t SENTINEL_EDI = 0xD1D1D1D1;
constexpr std::uint32_t SENTINEL_EBP = 0xB9B9B9B9;

}  // namespace

// Calls the entry with sentinel values in the callee-saved registers and
// records the registers, flags and control state it returns with.
extern "C" void callScanlineEntry(ScanlineEntry entry, CallRecord* record);
// After four pushes and the return address the arguments lie at esp+20 and esp+24. The record
// pointer is pushed too, because every callee-saved register then holds a sentinel and the routine
// may change eax and edx; it is read back from the stack top after the call. esp is noted with
// that pointer on top, so a balanced routine returns with the same value. The moves before pushfd
// leave the flags as the routine left them. fnstenv masks the x87 exceptions, and fldenv loads the
// saved environment again.
asm(R"(
    .text
    .globl callScanlineEntry
    .type callScanlineEntry, @function
callScanlineEntry:
    .intel_syntax noprefix
    push ebp
    push ebx
    push esi
    push edi
    mov eax, [esp+20]
    mov edx, [esp+24]
    push edx
    mov [edx+16], esp
    mov ebx, 0x1B1B1B1B
    mov esi, 0x5E5E5E5E
    mov edi, 0xD1D1D1D1
    mov ebp, 0xB9B9B9B9
    call eax
    mov eax, esp
    mov edx, [esp]
    mov [edx], ebx
    mov [edx+4], esi
    mov [edx+8], edi
    mov [edx+12], ebp
    mov [edx+20], eax
    pushfd
    pop eax
    mov [edx+24], eax
    stmxcsr DWORD PTR [edx+28]
    fnstcw WORD PTR [edx+32]
    fnstenv [edx+36]
    fldenv [edx+36]
    pop edx
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret
    .att_syntax prefix
)");

namespace {

// Both control values differ from the usual defaults, 0x037F and 0x1F80, so a routine that loads
// the defaults instead of keeping its caller's values is noticed.
constexpr std::uint16_t TEST_FPU_CONTROL = 0x0E7F;  // rounding toward zero, 53-bit precision
constexpr std::uint32_t TEST_MXCSR = 0x7F80;        // rounding toward zero, exceptions masked

class ScanlineContractTest : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite()
    {
        // Made once for the suite and shared by the tests of every state; release() hands the
        // textures to the static pointers.
        texture = makeNoiseTexture(32, 32, 5).release();
        lightmap = makeNoiseLightmap(6).release();
    }

    // A span of 200 pixels over the texture with a bit of everything.
    static void loadSpan(ScanlineVariables& span, int lx, int rx)
    {
        // By the reference's measure m / w^2 the 200 pixels from 20 to 220 cross a mip boundary:
        // 900 / 0.64 is about 1406 (slot 10) at the first and 3288 / 0.809 about 4064 (slot 11) at
        // the last.
        const SpanGradients gradients = {
            0.2f,   0.013f,  -0.7f, 0.004f,  // u, v
            0.1f,   0.002f,  0.4f,  0.001f,  // s, t
            0.8f,   0.0005f,                 // w
            900.0f, 12.0f,                   // m
            0.3f,   0.0001f,                 // z
        };
        loadSpanGradients(span, lx, rx, gradients);
        storeColour(span.c, 0.5f, 0.6f, 0.7f, 0.8f);
        storeColour(span.dc_dx, 0.001f, -0.001f, 0.002f, 0.0f);
    }

    // The caller's control values are saved first and loaded again after the call, so the test's
    // own arithmetic keeps its rounding.
    static CallRecord callWithForeignControlState(ScanlineEntry entry)
    {
        std::uint16_t savedControl;
        asm volatile("fnstcw %0" : "=m"(savedControl));
        std::uint32_t savedMxcsr = _mm_getcsr();
        std::uint16_t control = TEST_FPU_CONTROL;
        asm volatile("fldcw %0" : : "m"(control));
        _mm_setcsr(TEST_MXCSR);
        CallRecord record{};
        callScanlineEntry(entry, &record);
        _mm_setcsr(savedMxcsr);
        asm volatile("fldcw %0" : : "m"(savedControl));
        return record;
    }

    static Texture* texture;
    static Texture* lightmap;
};

Texture* ScanlineContractTest::texture = nullptr;
Texture* ScanlineContractTest::lightmap = nullptr;

TEST_P(ScanlineContractTest, KeepsRegistersFlagsAndControlState)
{
    ScanlineEntry entry = compiledScanlineRoutine(scanlineStateAt(GetParam()));
    SpanRows rows(256, 0, 0xFFFF);
    // The entry takes no arguments: the routine reads its span from scanlineVariables, which must
    // be filled and bound to surfaces before the call.
    loadSpan(scanlineVariables, 20, 220);
    bindSpanSurfaces(scanlineVariables, rows, *texture, *lightmap);

    CallRecord record = callWithForeignControlState(entry);

    EXPECT_EQ(record.ebx, SENTINEL_EBX);
    EXPECT_EQ(record.esi, SENTINEL_ESI);
    EXPECT_EQ(record.edi, SENTINEL_EDI);
    EXPECT_EQ(record.ebp, SENTINEL_EBP);
    EXPECT_EQ(record.espAfter, record.espBefore);
    EXPECT_EQ(record.eflags & 0x400, 0u) << "direction flag set";
    // Bits 0 to 5 are sticky exception flags that any float operation may set.
    EXPECT_EQ(record.mxcsr & ~0x3Fu, TEST_MXCSR);
    EXPECT_EQ(record.fpuControl, TEST_FPU_CONTROL);
    // The third word of the environment is the tag word, with two bits per register and 11 for
    // empty; 0xFFFF therefore means that all eight are empty.
    EXPECT_EQ(record.fpuEnvironment[2] & 0xFFFF, 0xFFFFu) << "x87 registers left in use (no EMMS)";
    // Pixel 100 lies inside the span and started as 0. Without this check a routine that returned
    // at once would pass.
    EXPECT_NE(rows.colour[100], 0u) << "the span was not drawn";
}

TEST_P(ScanlineContractTest, LeavesTheSharedVariablesAsTheyWere)
{
    ScanlineEntry entry = compiledScanlineRoutine(scanlineStateAt(GetParam()));
    SpanRows rows(256, 0, 0xFFFF);
    loadSpan(scanlineVariables, 7, 250);
    bindSpanSurfaces(scanlineVariables, rows, *texture, *lightmap);
    ScanlineVariables before;
    // A byte copy takes any padding along, which an assignment need not do, so the memcmp below
    // compares like with like.
    std::memcpy(&before, &scanlineVariables, sizeof before);

    entry();

    EXPECT_EQ(std::memcmp(&before, &scanlineVariables, sizeof before), 0);
}

TEST_P(ScanlineContractTest, DrawsNothingForEmptySpans)
{
    ScanlineEntry entry = compiledScanlineRoutine(scanlineStateAt(GetParam()));
    // The widths rx - lx are 0, 0, -120 and -260: a routine that tested only for zero, or took the
    // width as unsigned, would draw.
    const struct {
        int lx, rx;
    } emptySpans[] = {{100, 100}, {0, 0}, {180, 60}, {255, -5}};
    for (const auto& empty : emptySpans) {
        SCOPED_TRACE(testing::Message() << "lx " << empty.lx << ", rx " << empty.rx);
        // Depth 0xFFFF is farther than any depth the reference gives (at most 65534), so under the
        // less-than test a pixel visited by mistake would not be hidden by the depth test.
        SpanRows rows(256, 0x12345678, 0xFFFF);
        loadSpan(scanlineVariables, empty.lx, empty.rx);
        bindSpanSurfaces(scanlineVariables, rows, *texture, *lightmap);
        entry();
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(rows.colour[x], 0x12345678u) << "pixel " << x;
            ASSERT_EQ(rows.depth[x], 0xFFFF) << "depth " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllStates, ScanlineContractTest, testing::Range(0, SCANLINE_STATE_COUNT),
                         [](const testing::TestParamInfo<int>& info) { return scanlineStateTestName(info.param); });

}  // namespace
