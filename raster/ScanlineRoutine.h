// A scanline routine: draws screen-space triangles for one render state.
#pragma once

#include <memory>

#include "raster/ScanlineVariables.h"

class Rasterizer;
struct ScreenVertex;
namespace Corvid {
class Assembler;
class ExternalTable;
}

// Entered by a near call once per covered row, after the triangle setup has
// stored the span in the shared scanline variables.
using ScanlineEntry = void (*)();

class ScanlineRoutine {
public:
    ScanlineRoutine(Rasterizer* rasterizer, int key) : rasterizer(rasterizer), key(key) {}
    virtual ~ScanlineRoutine();
    virtual void drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) = 0;

    Rasterizer* const rasterizer;  // not owned
    const int key;                 // state key at creation
};

// A routine assembled from "Microcode.dat" for the rasterizer's current modes.
class CompiledRoutine : public ScanlineRoutine {
public:
    // Binds the shared variables, defines the render-state symbols and
    // assembles; throws "SSE support required", the integer 0 when the
    // source fails to assemble, or Corvid::Error when linking fails. The
    // code reads its spans from variables (the process-wide record unless
    // another one is given), whose addresses it holds.
    explicit CompiledRoutine(Rasterizer* rasterizer, ScanlineVariables& variables = scanlineVariables);
    // The routine `assembled` reading its spans from variables instead: its
    // assembled source linked again against that record, the code a compile
    // for the record would give, without assembling anything. It uses no
    // process-wide table, so several threads may make copies at once, also
    // while routines are compiled.
    CompiledRoutine(const CompiledRoutine& assembled, ScanlineVariables& variables);
    ~CompiledRoutine() override;
    void drawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) override;

    float& u;
    float& v;
    float& s;
    float& t;
    float& du_dx;
    float& dv_dx;
    float& ds_dx;
    float& dt_dx;
    ScanlineVariables& variables;
    ScanlineEntry entry = nullptr;  // the code at the label "main"
    std::unique_ptr<Corvid::Assembler> assembler;
};

// Binds the shared variables (those of record) and defines the render-state
// symbols for the next assembly of the scanline source.
void prepareScanlineAssembly(int filter, int addressing, int shading, int precision,
                             ScanlineVariables& record = scanlineVariables);
// Binds the shared variables of record under their names in the table, for
// the next link.
void bindScanlineVariables(ScanlineVariables& record, Corvid::ExternalTable& table);

// The render-state symbols of the pass modes: ALPHATEST, BLEND, DEPTHWRITE
// and DEPTHTEST with the names of their values. The source of the base
// states reads none of them.
void definePassSymbols(int alphaTest, int blend, bool depthWrite, int depthTest);

// The cache's default way of making a routine: a new CompiledRoutine.
ScanlineRoutine* compileRoutine(Rasterizer& rasterizer);
