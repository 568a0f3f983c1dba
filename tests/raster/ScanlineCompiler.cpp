// Assembling the stored scanline source per render state, with the shared
// variables and the render-state symbols bound as the compile step does.
#include "tests/raster/ScanlineCompiler.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "corvid/Assembler.h"
#include "corvid/InstructionSet.h"
#include "corvid/SymbolTable.h"
#include "raster/ProcessorFeatures.h"

namespace {

// Assembles the stored scanline source once per source path and render state and hands out the
// entry point from a cache afterwards. A lookup first settles the processor features, because the
// choice of wide routines is part of the key; on a miss the symbols are bound, the source is
// assembled and the assembler is stored beside its entry. Two scope guards change process-wide
// state, an environment variable and the current directory, and put it back when they are
// destroyed.
struct CompiledState {
    std::unique_ptr<Corvid::Assembler> assembler;  // owns the code; never destroyed
    ScanlineEntry entry;
};

// Per stored source and state key.
std::map<std::pair<std::string, int>, CompiledState>& compiledStates()
{
    // Allocated and not deleted, so that the code behind entries already handed out outlives
    // static destruction.
    static auto* states = new std::map<std::pair<std::string, int>, CompiledState>;
    return *states;
}

}  // namespace

const char* scanlineSourcePath() { return SCANLINE_MICROCODE_PATH; }

ScanlineEntry compiledScanlineRoutine(const ScanlineState& state)
{
    return compiledScanlineRoutine(state, scanlineSourcePath());
}

ScanlineEntry compiledScanlineRoutine(const ScanlineState& state, const std::string& sourcePath)
{
    // As the program does at start-up: the processor decides which routines are assembled.
    detectProcessorFeatures();
    // Each setting has its own bits, with three for blend (10 to 12) as it goes up to 4. Filter 2,
    // border 1 and shading 3 with the rest at their defaults give 2 + 4 + 48 = 54. Without bit 16,
    // a change of HALVENOR_ROUTINES would still return the routine of the earlier choice.
    const std::pair<std::string, int> key(sourcePath, state.filter | state.border << 2 | state.shading << 4 |
                                                          state.precision << 6 | state.alphaTest << 8 |
                                                          state.blend << 10 | (state.depthWrite ? 0 : 1 << 13) |
                                                          state.depthTest << 14 |
                                                          (wideRoutinesChosen() ? 1 << 16 : 0));
    auto found = compiledStates().find(key);
    if (found != compiledStates().end())
        return found->second.entry;

    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    // The symbols have to be bound before the Assembler is constructed, since construction already
    // assembles the source with them.
    prepareScanlineAssembly(state.filter, state.border, state.shading, state.precision);
    definePassSymbols(state.alphaTest, state.blend, state.depthWrite, state.depthTest);
    auto assembler = std::make_unique<Corvid::Assembler>(sourcePath.c_str());
    if (assembler->hasFailed())
        throw 0;
    auto entry = reinterpret_cast<ScanlineEntry>(assembler->entryPoint("main"));
    // Moving the unique_ptr leaves the Assembler where it is, so the entry taken above stays
    // valid.
    compiledStates()[key] = {std::move(assembler), entry};
    return entry;
}

RoutinesSetting::RoutinesSetting(const char* value)
{
    const char* previous = std::getenv("HALVENOR_ROUTINES");
    // Unset and set to an empty string are different states, and previous_ alone could not tell
    // them apart.
    wasSet_ = previous != nullptr;
    previous_ = previous ? previous : "";
    if (value)
        setenv("HALVENOR_ROUTINES", value, 1);
    else
        unsetenv("HALVENOR_ROUTINES");
}

RoutinesSetting::~RoutinesSetting()
{
    if (wasSet_)
        setenv("HALVENOR_ROUTINES", previous_.c_str(), 1);
    else
        unsetenv("HALVENOR_ROUTINES");
}

InScanlineSourceDirectory::InScanlineSourceDirectory()
{
    char current[PATH_MAX];
    // On this return entered_ is still false, so the destructor leaves the directory alone.
    if (!getcwd(current, sizeof current))
        return;
    previous_ = current;
    const std::string source = scanlineSourcePath();
    entered_ = chdir(source.substr(0, source.rfind('/')).c_str()) == 0;
    detectProcessorFeatures();
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
}

InScanlineSourceDirectory::~InScanlineSourceDirectory()
{
    if (entered_ && chdir(previous_.c_str()) != 0)
        entered_ = false;
}
