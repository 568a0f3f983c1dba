// State keys, the routine cache and the compile step on real sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "RasterTestRig.h"
#include "corvid/Assembler.h"
#include "corvid/InstructionSet.h"
#include "corvid/Scrambling.h"
#include "corvid/SymbolTable.h"
#include "raster/ProcessorFeatures.h"
#include "raster/ScanlineVariables.h"

namespace {

// Each mode keeps only its low two bits, at shifts 0, 2, 4 and 6: modes 1, 2, 3, 1 give 1 + 8 + 48
// + 64 = 121. A mode of 4 has to vanish; unmasked, addressing 4 would become 16 and read as
// shading 1.
TEST(RoutineCache, StateKeyKeepsTwoBitsOfEachMode)
{
    struct Case {
        int filter, addressing, shading, precision, key;
    };
    const Case cases[] = {
        {2, 0, 0, 0, 2},   {1, 2, 3, 1, 121}, {4, 0, 0, 0, 0}, {0, 4, 0, 0, 0},
        {3, 3, 3, 3, 255}, {0, 0, 0, 1, 64},  {0, 1, 0, 0, 4}, {0, 0, 1, 0, 16},
    };
    for (const Case& c : cases) {
        Rasterizer rasterizer(nullptr);
        rasterizer.filter = c.filter;
        rasterizer.addressing = c.addressing;
        rasterizer.shading = c.shading;
        rasterizer.precision = c.precision;
        EXPECT_EQ(rasterizer.stateKey(), c.key);
    }
}

// Alpha test takes bits 8 and 9, blend bits 10 to 12, depth write bit 13 and depth test bit 14.
// Bit 13 is set when depth writing is off, so an opaque pass with ALPHA_ALL and DEPTH_LESS adds
// nothing and its key stays below 256.
TEST(RoutineCache, PassModesTakeTheBitsAboveTheBaseModes)
{
    struct Case {
        int alphaTest, blend;
        bool depthWrite;
        int depthTest, bits;
    };
    const Case cases[] = {
        {Rasterizer::ALPHA_ALL, Rasterizer::OPAQUE, true, Rasterizer::DEPTH_LESS, 0},
        {Rasterizer::ALPHA_GE128, Rasterizer::OPAQUE, true, Rasterizer::DEPTH_LESS, 3 << 8},
        {Rasterizer::ALPHA_ALL, Rasterizer::PREMULTIPLIED, true, Rasterizer::DEPTH_LESS, 4 << 10},
        {Rasterizer::ALPHA_ALL, Rasterizer::OPAQUE, false, Rasterizer::DEPTH_LESS, 1 << 13},
        {Rasterizer::ALPHA_ALL, Rasterizer::OPAQUE, true, Rasterizer::DEPTH_EQUAL, 1 << 14},
        {Rasterizer::ALPHA_GT0, Rasterizer::ADD, false, Rasterizer::DEPTH_EQUAL, (1 << 8) | (1 << 10) | (3 << 13)},
    };
    for (const Case& c : cases) {
        Rasterizer rasterizer(nullptr);
        rasterizer.filter = Rasterizer::AVERAGE;
        rasterizer.shading = Rasterizer::LIGHTMAP;
        rasterizer.precision = Rasterizer::LOW;
        rasterizer.alphaTest = c.alphaTest;
        rasterizer.blend = c.blend;
        rasterizer.depthWrite = c.depthWrite;
        rasterizer.depthTest = c.depthTest;
        // The base modes AVERAGE, LIGHTMAP and LOW give 113 in every case; the last case adds 256
        // + 1024 + 24576 for a key of 25969.
        EXPECT_EQ(rasterizer.stateKey(), (1 | 48 | 64) | c.bits) << c.bits;
        EXPECT_LT(rasterizer.stateKey(), Rasterizer::STATE_KEY_COUNT);
    }
}

TEST(RoutineCache, GrowsByOnePerNewKeyAndCompilesOnce)
{
    RasterTestRig rig;
    Rasterizer& r = rig.rasterizer;
    ScanlineRoutine* first = r.selectRoutine();
    EXPECT_EQ(r.selectRoutine(), first);
    EXPECT_EQ(r.routineCount(), 1);
    EXPECT_EQ(recordingRoutinesMade, 1);
    EXPECT_EQ(r.currentRoutine, nullptr) << "selecting does not change the current routine";

    r.precision = Rasterizer::LOW;
    ScanlineRoutine* low = r.selectRoutine();
    EXPECT_NE(low, first);
    EXPECT_EQ(low->key, 2 | 64);
    EXPECT_EQ(r.routineCount(), 2);

    r.shading = 4;  // contributes nothing: the key of the first routine again
    r.precision = Rasterizer::HIGH;
    EXPECT_EQ(r.selectRoutine(), first);
    EXPECT_EQ(r.routineCount(), 2);
    EXPECT_EQ(recordingRoutinesMade, 2);
    // New routines go to the end and the earlier ones keep their addresses, so a pointer such as
    // currentRoutine stays good while the cache grows.
    EXPECT_EQ(r.routines[0].get(), first);
    EXPECT_EQ(r.routines[1].get(), low);
}

// Writes a source in the stored form as "Microcode.dat" in the working
// directory, or removes it for a null text.
void writeMicrocode(const char* text)
{
    std::remove("Microcode.dat");
    if (!text)
        return;
    // storeSource rewrites the characters in place, so it gets a copy. The temporary stream below
    // closes at the end of its statement, which completes the file before a compile reads it.
    std::string stored(text);
    Corvid::storeSource(&stored[0], stored.size());
    std::ofstream("Microcode.dat", std::ios::binary) << stored;
}

// A missing log reads as an empty string, so a search for a message in it fails the check instead
// of stopping the test.
std::string readShaderLog()
{
    std::ifstream in("ShaderLog.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RoutineCompile : public ::testing::Test {
protected:
    // Each compile test works in a directory of its own, so its sources and
    // log never meet those of other tests.
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/routine-compile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        detectProcessorFeatures();
        Corvid::initialiseInstructionSet();
        Corvid::defineBuiltinSymbols();
        // Replaces the recording factory the rig installed, so selectRoutine runs the real compile
        // step.
        rig->rasterizer.makeRoutine = &compileRoutine;
        std::remove("ShaderLog.txt");
    }

    void TearDown() override
    {
        std::remove("Microcode.dat");
        // Puts back sseAvailable, which is shared by the process and which one of the tests turns
        // off.
        detectProcessorFeatures();
        // The routines go before the next test builds its own. Destroying
        // them leaves the process-wide tables as they are; the built-in
        // symbols are defined again all the same, as at program start.
        rig.reset();
        Corvid::defineBuiltinSymbols();
        std::remove("ShaderLog.txt");
        // rmdir takes only an empty directory, hence the file removals above; leaving it first
        // keeps later tests out of a deleted working directory.
        EXPECT_EQ(chdir(previous), 0);
        rmdir(directory.c_str());
    }

    std::string directory;
    char previous[4096] = {};

    // The rasterizer keeps its current routine through a failed compile.
    void expectNothingAdded(ScanlineRoutine* before)
    {
        // A failed compile must leave no cache entry, or the next selection would return it
        // instead of trying again.
        EXPECT_EQ(rig->rasterizer.routineCount(), 0);
        EXPECT_EQ(rig->rasterizer.currentRoutine, before);
    }

    std::unique_ptr<RasterTestRig> rig = std::make_unique<RasterTestRig>();
    // Declared after rig because it needs the rig's rasterizer. Its key 255 differs from the
    // default state's key 2, so it cannot be mistaken for the routine being selected.
    RecordingRoutine unrelated{&rig->rasterizer, 255};
};

TEST_F(RoutineCompile, WithoutSseEveryAttemptThrows)
{
    writeMicrocode("main:\nret\n");
    // Set after SetUp has run the detection, which would overwrite it. The source itself is valid,
    // so nothing else should stop the compile.
    sseAvailable = false;
    rig->rasterizer.currentRoutine = &unrelated;
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            rig->rasterizer.selectRoutine();
            ADD_FAILURE() << "no exception";
        } catch (const char* message) {
            EXPECT_STREQ(message, "SSE support required");
        }
    }
    expectNothingAdded(&unrelated);
}

TEST_F(RoutineCompile, MissingOrBrokenSourceThrowsZeroAndLogs)
{
    const char* sources[] = {nullptr, "main:\nmov eax,\nret\n"};
    for (const char* source : sources) {
        writeMicrocode(source);
        rig->rasterizer.currentRoutine = &unrelated;
        try {
            rig->rasterizer.selectRoutine();
            ADD_FAILURE() << "no exception";
        } catch (int code) {
            EXPECT_EQ(code, 0);
        }
        expectNothingAdded(&unrelated);
        EXPECT_NE(readShaderLog().find("error: "), std::string::npos);
    }
}

TEST_F(RoutineCompile, SourceWithoutMainThrowsTheAssemblerError)
{
    // Has a label and an instruction but no main to enter, so the failure arrives as
    // Corvid::Error, not as the int thrown for a broken source.
    writeMicrocode("start:\nret\n");
    EXPECT_THROW(rig->rasterizer.selectRoutine(), Corvid::Error);
    expectNothingAdded(nullptr);
}

TEST_F(RoutineCompile, BindsTheSharedVariablesAndTheStateSymbols)
{
    // Reads two of the shared variables, so linking needs their bindings.
    writeMicrocode("main:\nmov eax, [lx]\nmov ecx, [rx]\nret\n");
    Rasterizer& r = rig->rasterizer;
    r.filter = Rasterizer::AVERAGE;
    r.addressing = Rasterizer::CLAMP;
    r.shading = Rasterizer::LIGHTMAP;
    r.precision = Rasterizer::LOW;
    ScanlineRoutine* routine = r.selectRoutine();
    ASSERT_EQ(r.routineCount(), 1);
    EXPECT_EQ(routine->key, 121);
    auto* compiled = dynamic_cast<CompiledRoutine*>(routine);
    ASSERT_NE(compiled, nullptr);
    EXPECT_NE(compiled->entry, nullptr);
    // Equal addresses mean the routine's members refer to the shared variables themselves and hold
    // no copies.
    EXPECT_EQ(&compiled->u, &scanlineVariables.u);
    EXPECT_EQ(&compiled->dt_dx, &scanlineVariables.dt_dx);

    for (const ScanlineExternal& external : scanlineExternals)
        EXPECT_EQ(Corvid::externalTable.find(external.name), external.address) << external.name;
    // Some symbols hold the current state and the others name its possible values, so a source can
    // compare them: FILTER equals AVERAGE, both 1. BORDER carries the addressing mode, here CLAMP
    // = 2.
    const struct {
        const char* name;
        int value;
    } symbols[] = {{"FILTER", 1},   {"BILINEAR", 2},  {"AVERAGE", 1}, {"NEAREST", 0}, {"BORDER", 2}, {"WRAP", 0},
                   {"MIRROR", 1},   {"CLAMP", 2},     {"SHADING", 3}, {"NONE", 0},    {"FLAT", 1},   {"GOURAUD", 2},
                   {"LIGHTMAP", 3}, {"PRECISION", 1}, {"LOW", 1},     {"HIGH", 0}};
    for (const auto& symbol : symbols) {
        const int* value = Corvid::SymbolTable::find(symbol.name);
        ASSERT_NE(value, nullptr) << symbol.name;
        EXPECT_EQ(*value, symbol.value) << symbol.name;
    }

    // The compiled code runs once per covered row.
    rig->display.lock();
    // The source only loads two registers and returns, so this draws nothing; it checks that the
    // entry can be called and comes back, over a triangle 20 pixels high.
    const ScreenVertex a = screenVertex(10, 10), b = screenVertex(10, 30), c = screenVertex(30, 10);
    routine->drawTriangle(&a, &b, &c);
    EXPECT_EQ(r.selectRoutine(), routine);
    EXPECT_EQ(r.routineCount(), 1);
}

TEST(RoutineLayout, SharedVectorsAreSixteenByteAligned)
{
    // SSE's aligned loads and stores fault on an address that is not a multiple of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&scanlineVariables.u) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&scanlineVariables.du_dx) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&scanlineVariables.c) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&scanlineVariables.dc_dx) % 16, 0u);
    // Pins the order of the table as well as its names. Should the count grow, the added entries
    // here would be null and the comparison would fail.
    const char* names[SCANLINE_EXTERNAL_COUNT] = {"scanlineAddress",
                                                  "zBufferAddress",
                                                  "texture",
                                                  "lightmapAddress",
                                                  "lx",
                                                  "rx",
                                                  "c",
                                                  "dc_dx",
                                                  "z",
                                                  "dz_dx",
                                                  "u",
                                                  "v",
                                                  "s",
                                                  "t",
                                                  "w",
                                                  "m",
                                                  "du_dx",
                                                  "dv_dx",
                                                  "ds_dx",
                                                  "dt_dx",
                                                  "dw_dx",
                                                  "dm_dx"};
    for (int i = 0; i < SCANLINE_EXTERNAL_COUNT; ++i)
        EXPECT_STREQ(scanlineExternals[i].name, names[i]);
}

}  // namespace
