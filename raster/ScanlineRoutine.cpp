// Compiling a scanline routine from "Microcode.dat" for one render state.
#include "raster/ScanlineRoutine.h"

#include <cstddef>

#include "corvid/Assembler.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineVariables.h"
#include "raster/TriangleSetup.h"

// Turns the rasterizer's modes into machine code for one state. The modes become assembler symbols
// and the addresses of a variable record become externals; the assembler then reads the source and
// yields the address of "main", which drawTriangle hands to the triangle setup. A compile goes
// through the process-wide symbols and external table, so both must be prepared before the
// Assembler is constructed. Copying a routine skips the symbols and links the assembled source
// against a table of its own.
void bindScanlineVariables(ScanlineVariables& record, Corvid::ExternalTable& table)
{
    // The table holds the process-wide record's addresses: the same offsets
    // within the record given.
    const auto* processWide = reinterpret_cast<const char*>(&scanlineVariables);
    auto* base = reinterpret_cast<char*>(&record);
    for (const ScanlineExternal& external : scanlineExternals) {
        // For example, dz_dx lies 92 bytes into the process-wide record, so its name is bound to
        // base + 92. When record is the process-wide one, this gives back the address in the
        // table.
        const std::ptrdiff_t offset = static_cast<const char*>(external.address) - processWide;
        table.bind(external.name, base + offset);
    }
}

// The states whose routines run the address stage, the fetch and the tail in the 256-bit registers
// when the processor has them: bilinear filtering, and the shaded NEAREST and AVERAGE texels (their
// unshaded texels are colours as read, with nothing to compute on four pixels at once).
static bool wideStagesCover(int filter, int shading)
{
    return filter == Rasterizer::BILINEAR || shading != Rasterizer::NONE;
}

void prepareScanlineAssembly(int filter, int addressing, int shading, int precision, ScanlineVariables& record)
{
    bindScanlineVariables(record, Corvid::externalTable);
    Corvid::Assembler::defineSymbol("FILTER", filter);
    // The value names go in beside the mode, so the source can compare by name. The numbers
    // overlap between modes: NEAREST, WRAP, NONE and HIGH are all 0, so a name means something
    // only against its own mode.
    Corvid::Assembler::defineSymbol("BILINEAR", Rasterizer::BILINEAR);
    Corvid::Assembler::defineSymbol("AVERAGE", Rasterizer::AVERAGE);
    Corvid::Assembler::defineSymbol("NEAREST", Rasterizer::NEAREST);
    Corvid::Assembler::defineSymbol("BORDER", addressing);
    Corvid::Assembler::defineSymbol("WRAP", Rasterizer::WRAP);
    Corvid::Assembler::defineSymbol("MIRROR", Rasterizer::MIRROR);
    Corvid::Assembler::defineSymbol("CLAMP", Rasterizer::CLAMP);
    Corvid::Assembler::defineSymbol("SHADING", shading);
    Corvid::Assembler::defineSymbol("NONE", Rasterizer::NONE);
    Corvid::Assembler::defineSymbol("FLAT", Rasterizer::FLAT);
    Corvid::Assembler::defineSymbol("GOURAUD", Rasterizer::GOURAUD);
    Corvid::Assembler::defineSymbol("LIGHTMAP", Rasterizer::LIGHTMAP);
    Corvid::Assembler::defineSymbol("PRECISION", precision);
    Corvid::Assembler::defineSymbol("LOW", Rasterizer::LOW);
    Corvid::Assembler::defineSymbol("HIGH", Rasterizer::HIGH);
    const bool wide = wideRoutinesChosen();
    Corvid::Assembler::defineSymbol("WIDE", wide ? 1 : 0);
    // Never 1 while WIDE is 0. With AVX2 chosen, AVERAGE with NONE gives WIDE 1 and WIDE_STAGES 0;
    // AVERAGE with FLAT gives 1 for both.
    Corvid::Assembler::defineSymbol("WIDE_STAGES", wide && wideStagesCover(filter, shading) ? 1 : 0);
}

void definePassSymbols(int alphaTest, int blend, bool depthWrite, int depthTest)
{
    Corvid::Assembler::defineSymbol("ALPHATEST", alphaTest);
    Corvid::Assembler::defineSymbol("ALPHA_ALL", Rasterizer::ALPHA_ALL);
    Corvid::Assembler::defineSymbol("ALPHA_GT0", Rasterizer::ALPHA_GT0);
    Corvid::Assembler::defineSymbol("ALPHA_LT128", Rasterizer::ALPHA_LT128);
    Corvid::Assembler::defineSymbol("ALPHA_GE128", Rasterizer::ALPHA_GE128);
    Corvid::Assembler::defineSymbol("BLEND", blend);
    Corvid::Assembler::defineSymbol("BLEND_OPAQUE", Rasterizer::OPAQUE);
    Corvid::Assembler::defineSymbol("BLEND_ADD", Rasterizer::ADD);
    Corvid::Assembler::defineSymbol("BLEND_MULTIPLY", Rasterizer::MULTIPLY);
    Corvid::Assembler::defineSymbol("BLEND_ALPHA", Rasterizer::ALPHA_BLEND);
    Corvid::Assembler::defineSymbol("BLEND_PREMULTIPLIED", Rasterizer::PREMULTIPLIED);
    // The opposite sense of the state key: with depth writes on, this is 1 while
    // DEPTH_WRITE_OFF_BIT is clear.
    Corvid::Assembler::defineSymbol("DEPTHWRITE", depthWrite ? 1 : 0);
    Corvid::Assembler::defineSymbol("DEPTHTEST", depthTest);
    Corvid::Assembler::defineSymbol("DEPTH_LESS", Rasterizer::DEPTH_LESS);
    Corvid::Assembler::defineSymbol("DEPTH_EQUAL", Rasterizer::DEPTH_EQUAL);
}

ScanlineRoutine::~ScanlineRoutine() = default;

// The key and the symbols are read from the same rasterizer modes, so the modes must not change
// while this runs, or the code would be cached under the wrong key. The float members are
// references into the record, which must outlive the routine.
CompiledRoutine::CompiledRoutine(Rasterizer* rasterizer, ScanlineVariables& variables)
    : ScanlineRoutine(rasterizer, rasterizer->stateKey()), u(variables.u), v(variables.v), s(variables.s),
      t(variables.t), du_dx(variables.du_dx), dv_dx(variables.dv_dx), ds_dx(variables.ds_dx), dt_dx(variables.dt_dx),
      variables(variables)
{
    prepareScanlineAssembly(rasterizer->filter, rasterizer->addressing, rasterizer->shading, rasterizer->precision,
                            variables);
    definePassSymbols(rasterizer->alphaTest, rasterizer->blend, rasterizer->depthWrite, rasterizer->depthTest);
    // The flag is false until detectProcessorFeatures has run, so a compile before that throws
    // here as well.
    if (!sseAvailable)
        throw "SSE support required";
    assembler = std::make_unique<Corvid::Assembler>("Microcode.dat");
    if (assembler->hasFailed())
        throw 0;
    entry = reinterpret_cast<ScanlineEntry>(assembler->entryPoint("main"));
}

// Takes the key from the routine copied and reads no current modes, so the copy stays right after
// the rasterizer has moved to another state.
CompiledRoutine::CompiledRoutine(const CompiledRoutine& assembled, ScanlineVariables& variables)
    : ScanlineRoutine(assembled.rasterizer, assembled.key), u(variables.u), v(variables.v), s(variables.s),
      t(variables.t), du_dx(variables.du_dx), dv_dx(variables.dv_dx), ds_dx(variables.ds_dx), dt_dx(variables.dt_dx),
      variables(variables), assembler(assembled.assembler->unlinkedCopy())
{
    Corvid::ScopedExternalTable externals;
    // Must come before entryPoint, which resolves the names through this table.
    bindScanlineVariables(variables, externals);
    entry = reinterpret_cast<ScanlineEntry>(assembler->entryPoint("main", externals));
}

// Defined here, where Assembler is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CompiledRoutine::~CompiledRoutine() = default;

void CompiledRoutine::drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c)
{
    setUpTriangle(*rasterizer, a, b, c, entry);
}

// The caller owns the result. If the constructor throws, the cache gains no entry, and the next
// selection of that state compiles again.
ScanlineRoutine* compileRoutine(Rasterizer& rasterizer) { return new CompiledRoutine(&rasterizer); }
