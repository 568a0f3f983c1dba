// Compiling a scanline routine from "Microcode.dat" for one render state.
#include "raster/ScanlineRoutine.h"

#include <vector>

#include "corvid/Assembler.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineVariables.h"
#include "raster/TriangleSetup.h"

namespace {

// An assembler that failed to assemble or link is kept, never destroyed:
// destroying an Assembler empties the process-wide external and symbol
// tables, which would take the built-in symbols away from every later compile
// (and, among the exit handlers, would release tables already gone).
void keepFailed(std::unique_ptr<Corvid::Assembler>& assembler)
{
    static std::vector<Corvid::Assembler*>* const failed = new std::vector<Corvid::Assembler*>;
    failed->push_back(assembler.release());
}

void defineStateSymbols(const Rasterizer& r)
{
    Corvid::Assembler::defineSymbol("FILTER", r.filter);
    Corvid::Assembler::defineSymbol("BILINEAR", Rasterizer::BILINEAR);
    Corvid::Assembler::defineSymbol("AVERAGE", Rasterizer::AVERAGE);
    Corvid::Assembler::defineSymbol("NEAREST", Rasterizer::NEAREST);
    Corvid::Assembler::defineSymbol("BORDER", r.addressing);
    Corvid::Assembler::defineSymbol("WRAP", Rasterizer::WRAP);
    Corvid::Assembler::defineSymbol("MIRROR", Rasterizer::MIRROR);
    Corvid::Assembler::defineSymbol("CLAMP", Rasterizer::CLAMP);
    Corvid::Assembler::defineSymbol("SHADING", r.shading);
    Corvid::Assembler::defineSymbol("NONE", Rasterizer::NONE);
    Corvid::Assembler::defineSymbol("FLAT", Rasterizer::FLAT);
    Corvid::Assembler::defineSymbol("GOURAUD", Rasterizer::GOURAUD);
    Corvid::Assembler::defineSymbol("LIGHTMAP", Rasterizer::LIGHTMAP);
    Corvid::Assembler::defineSymbol("PRECISION", r.precision);
    Corvid::Assembler::defineSymbol("LOW", Rasterizer::LOW);
    Corvid::Assembler::defineSymbol("HIGH", Rasterizer::HIGH);
}

}  // namespace

ScanlineRoutine::~ScanlineRoutine() = default;

CompiledRoutine::CompiledRoutine(Rasterizer* rasterizer)
    : ScanlineRoutine(rasterizer, rasterizer->stateKey()),
      u(scanlineVariables.u),
      v(scanlineVariables.v),
      s(scanlineVariables.s),
      t(scanlineVariables.t),
      du_dx(scanlineVariables.du_dx),
      dv_dx(scanlineVariables.dv_dx),
      ds_dx(scanlineVariables.ds_dx),
      dt_dx(scanlineVariables.dt_dx)
{
    for (const ScanlineExternal& external : scanlineExternals)
        Corvid::Assembler::bindExternal(external.name, external.address);
    defineStateSymbols(*rasterizer);
    if (!sseAvailable)
        throw "SSE support required";
    assembler = std::make_unique<Corvid::Assembler>("Microcode.dat");
    if (assembler->hasFailed()) {
        keepFailed(assembler);
        throw 0;
    }
    try {
        entry = reinterpret_cast<ScanlineEntry>(assembler->entryPoint("main"));
    } catch (...) {
        keepFailed(assembler);
        throw;
    }
}

CompiledRoutine::~CompiledRoutine() = default;

void CompiledRoutine::drawTriangle(const ScreenVertex* a, const ScreenVertex* b,
                                   const ScreenVertex* c)
{
    setUpTriangle(*rasterizer, a, b, c, entry);
}

ScanlineRoutine* compileRoutine(Rasterizer& rasterizer) { return new CompiledRoutine(&rasterizer); }
