// Routines linked again for another record of shared variables against
// routines compiled for that record from the source.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "corvid/Assembler.h"
#include "corvid/InstructionSet.h"
#include "corvid/SymbolTable.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineRoutine.h"
#include "tests/raster/RasterTestRig.h"
#include "tests/raster/ScanlineCompiler.h"

namespace {

// Checks that a routine linked again for a second ScanlineVariables record has the same code as
// one compiled from the source for that record. For each state the test assembles a routine for
// the first record, links a copy of it for the second, and compiles another for the second
// directly. Each code is reduced to a Code value that no longer depends on where it was loaded,
// and the bytes and field offsets are compared. The fixture has to enter the source's directory
// and prepare the instruction set and symbols before a routine can be compiled.
struct Code {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint32_t> fieldOffsets;
};

// The routine's code with each field that holds an address inside the code
// taken relative to the code's start, so that codes linked at different
// places compare equal exactly when they would be equal at one place.
Code placeIndependent(const CompiledRoutine& routine)
{
    const Corvid::Assembler& assembler = *routine.assembler;
    Code code;
    code.bytes.assign(assembler.codeStart(), assembler.codeStart() + assembler.codeSize());
    const auto start = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(assembler.codeStart()));
    for (const Corvid::CodeAddressField& field : assembler.codeAddressFields()) {
        EXPECT_LE(field.offset + field.bytes, code.bytes.size());
        // Zeroed first, because a field narrower than four bytes fills just the low bytes; the
        // copy back takes the same low bytes.
        std::uint32_t value = 0;
        std::memcpy(&value, &code.bytes[field.offset], field.bytes);
        // Unsigned subtraction wraps, so the low bytes come out right for a start at any address.
        // A field holding 0x5040 in code loaded at 0x5000 becomes 0x40, as does 0x9040 in code
        // loaded at 0x9000.
        value -= start;
        std::memcpy(&code.bytes[field.offset], &value, field.bytes);
        code.fieldOffsets.push_back(field.offset);
    }
    return code;
}

struct State {
    int filter, addressing, shading, precision, alphaTest, blend;
    bool depthWrite;
    int depthTest;
};

std::vector<State> statesToCompare()
{
    std::vector<State> states;
    // The full product of filter, addressing, shading and precision gives 3 * 3 * 4 * 2 = 72
    // states with one plain setting of the pass modes. The five rows after it bring in the other
    // alpha tests, blends and depth modes without multiplying the count.
    for (int f = 0; f < 3; ++f)
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 4; ++s)
                for (int p = 0; p < 2; ++p)
                    states.push_back({f, a, s, p, Rasterizer::ALPHA_ALL, Rasterizer::OPAQUE, true,
                                      Rasterizer::DEPTH_LESS});
    states.push_back({2, 0, 3, 0, Rasterizer::ALPHA_GE128, Rasterizer::OPAQUE, true, Rasterizer::DEPTH_LESS});
    states.push_back({1, 0, 0, 1, Rasterizer::ALPHA_GT0, Rasterizer::ADD, false, Rasterizer::DEPTH_LESS});
    states.push_back({2, 2, 3, 0, Rasterizer::ALPHA_ALL, Rasterizer::ALPHA_BLEND, false, Rasterizer::DEPTH_EQUAL});
    states.push_back({0, 1, 0, 0, Rasterizer::ALPHA_LT128, Rasterizer::MULTIPLY, true, Rasterizer::DEPTH_EQUAL});
    states.push_back({1, 0, 3, 1, Rasterizer::ALPHA_ALL, Rasterizer::PREMULTIPLIED, false, Rasterizer::DEPTH_LESS});
    return states;
}

class RoutineCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The routines are assembled from the run directory's "Microcode.dat".
        const std::string source = scanlineSourcePath();
        // The directory has to be noted before the change below, since TearDown returns to it.
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(source.substr(0, source.rfind('/')).c_str()), 0);
        detectProcessorFeatures();
        Corvid::initialiseInstructionSet();
        Corvid::defineBuiltinSymbols();
    }

    void TearDown() override { EXPECT_EQ(chdir(previous), 0); }

    void setState(const State& state)
    {
        Rasterizer& r = rig.rasterizer;
        r.filter = state.filter;
        r.addressing = state.addressing;
        r.shading = state.shading;
        r.precision = state.precision;
        r.alphaTest = state.alphaTest;
        r.blend = state.blend;
        r.depthWrite = state.depthWrite;
        r.depthTest = state.depthTest;
    }

    char previous[4096] = {};
    RasterTestRig rig;
    alignas(16) ScanlineVariables first{};
    alignas(16) ScanlineVariables second{};
};

TEST_F(RoutineCopy, IsTheCodeACompileForItsRecordGives)
{
    for (const State& state : statesToCompare()) {
        setState(state);
        const int key = rig.rasterizer.stateKey();
        const CompiledRoutine assembled(&rig.rasterizer, first);
        // The copy starts from code bound to the first record, so it can match the compiled code
        // only if its references to the record were moved to the second.
        const CompiledRoutine copy(assembled, second);
        const CompiledRoutine compiled(&rig.rasterizer, second);
        ASSERT_NE(copy.entry, nullptr) << key;
        EXPECT_EQ(copy.key, key);
        EXPECT_EQ(&copy.variables, &second);
        // The routine refers to single fields of the record as well; a reference taken over
        // unchanged from the assembled routine would still name the first record.
        EXPECT_EQ(&copy.du_dx, &second.du_dx);

        const Code expected = placeIndependent(compiled);
        const Code linkedAgain = placeIndependent(copy);
        EXPECT_FALSE(expected.fieldOffsets.empty()) << key << ": the source reads constants of its own";
        EXPECT_EQ(linkedAgain.fieldOffsets, expected.fieldOffsets) << key;
        // Compared inside EXPECT_TRUE so that a failure prints the state key instead of the
        // contents of two byte vectors.
        EXPECT_TRUE(linkedAgain.bytes == expected.bytes) << key;
        // The entries lie at the same place in each code.
        EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(copy.entry) - copy.assembler->codeStart(),
                  reinterpret_cast<const std::uint8_t*>(compiled.entry) - compiled.assembler->codeStart())
            << key;
        // The record is in the code: the routine it was linked from reads
        // another one.
        EXPECT_FALSE(placeIndependent(assembled).bytes == expected.bytes) << key;
    }
}

}  // namespace
