// Assembling the stored scanline source per render state, with the shared
// variables and the sixteen render-state symbols bound as the compile step does.
#include "tests/raster/ScanlineCompiler.h"

#include <map>
#include <memory>
#include <vector>

#include "corvid/Assembler.h"
#include "raster/ScanlineVariables.h"

namespace {

struct CompiledState {
    std::unique_ptr<Corvid::Assembler> assembler;  // owns the code; never destroyed
    ScanlineEntry entry;
};

std::map<int, CompiledState>& compiledStates()
{
    static auto* states = new std::map<int, CompiledState>;
    return *states;
}

void defineStateSymbols(const ScanlineState& state)
{
    Corvid::Assembler::defineSymbol("FILTER", state.filter);
    Corvid::Assembler::defineSymbol("BILINEAR", 2);
    Corvid::Assembler::defineSymbol("AVERAGE", 1);
    Corvid::Assembler::defineSymbol("NEAREST", 0);
    Corvid::Assembler::defineSymbol("BORDER", state.border);
    Corvid::Assembler::defineSymbol("WRAP", 0);
    Corvid::Assembler::defineSymbol("MIRROR", 1);
    Corvid::Assembler::defineSymbol("CLAMP", 2);
    Corvid::Assembler::defineSymbol("SHADING", state.shading);
    Corvid::Assembler::defineSymbol("NONE", 0);
    Corvid::Assembler::defineSymbol("FLAT", 1);
    Corvid::Assembler::defineSymbol("GOURAUD", 2);
    Corvid::Assembler::defineSymbol("LIGHTMAP", 3);
    Corvid::Assembler::defineSymbol("PRECISION", state.precision);
    Corvid::Assembler::defineSymbol("LOW", 1);
    Corvid::Assembler::defineSymbol("HIGH", 0);
}

}  // namespace

const char* scanlineSourcePath()
{
    return SCANLINE_MICROCODE_PATH;
}

ScanlineEntry compiledScanlineRoutine(const ScanlineState& state)
{
    int key = state.filter | state.border << 2 | state.shading << 4 | state.precision << 6;
    auto found = compiledStates().find(key);
    if (found != compiledStates().end())
        return found->second.entry;

    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    for (const ScanlineExternal& external : scanlineExternals)
        Corvid::Assembler::bindExternal(external.name, external.address);
    defineStateSymbols(state);
    auto assembler = std::make_unique<Corvid::Assembler>(scanlineSourcePath());
    if (assembler->hasFailed()) {
        // Kept, not destroyed: destroying an assembler empties the process-wide tables.
        static auto* failed = new std::vector<std::unique_ptr<Corvid::Assembler>>;
        failed->push_back(std::move(assembler));
        throw 0;
    }
    auto entry = reinterpret_cast<ScanlineEntry>(assembler->entryPoint("main"));
    compiledStates()[key] = {std::move(assembler), entry};
    return entry;
}
