// corvid-bench: times construction and linking of the scanline routine for every render state.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "GeneratedSource.h"
#include "corvid/Assembler.h"
#include "corvid/Preprocessor.h"
#include "corvid/Scanner.h"
#include "corvid/Scrambling.h"
#include "raster/ProcessorFeatures.h"
#include "raster/Rasterizer.h"
#include "raster/ScanlineRoutine.h"
#include "raster/ScanlineVariables.h"

namespace {

// Measures how long the scanline routine takes to assemble and link, over a grid of render states
// and a number of rounds. For each state the symbols are defined first, then a compile from the
// stored file is timed, then a second link of the same program for another record, and last the
// scanner and preprocessor alone. The timings are gathered in separate lists and reduced to
// medians at the end. The exit code is 1 when any compile failed.
alignas(16) ScanlineVariables variables;
alignas(16) ScanlineVariables otherRecord;

struct State {
    int filter, addressing, shading, precision;
};

// Binds and defines as the program does for an opaque pass of the state.
void bindAndDefine(const State& state)
{
    prepareScanlineAssembly(state.filter, state.addressing, state.shading, state.precision, variables);
    definePassSymbols(Rasterizer::ALPHA_ALL, Rasterizer::OPAQUE, true, Rasterizer::DEPTH_LESS);
}

bool readFile(const char* name, std::string& text)
{
    std::ifstream file(name, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

int countLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The routine cache reads a stored file at every compile, so the benchmark does too.
void writeStored(const char* name, std::string text)
{
    // The text is a copy, so whatever storeSource does to the buffer leaves the caller's source
    // readable for the line count.
    Corvid::storeSource(&text[0], text.size());
    std::ofstream file(name, std::ios::binary);
    file << text;
}

// The share of a compile spent reading, scanning and preprocessing.
double scanAndPreprocess(const char* stored, const State& state)
{
    // Done before the clock starts, so that defining symbols is not counted.
    bindAndDefine(state);
    auto start = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the scanner before the clock stops, so its clean-up is part of
        // the figure.
        Corvid::Scanner scanner;
        scanner.scan(stored);
        Corvid::preprocess(scanner);
    }
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// A drawing thread's copy of the routine: the program linked again for
// another record.
double linkAgain(const Corvid::Assembler& assembler)
{
    // A table of its own lets the copy be linked to otherRecord without touching the bindings that
    // the next compile uses. Filling it stays outside the timing; copying and linking are inside.
    Corvid::ScopedExternalTable externals;
    bindScanlineVariables(otherRecord, externals);
    auto start = std::chrono::steady_clock::now();
    auto copy = assembler.unlinkedCopy();
    copy->entryPoint("main", externals);
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// Takes a copy, so sorting leaves the caller's order alone. With an even count it returns the
// upper middle value: 1, 2, 3, 4 gives 3. The list must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // The routines the program would assemble on this processor (wide with AVX2).
    detectProcessorFeatures();
    Corvid::initialiseInstructionSet();
    Corvid::defineBuiltinSymbols();
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::string source;
    std::string origin;
    // A "-" keeps the built-in source path while still allowing a round count after it, as in "-
    // 10".
    if (argc > 1 && std::string(argv[1]) != "-") {
        origin = argv[1];
    } else {
        origin = HALVENOR_SCANLINE_SOURCE;
    }
    // An unreadable path is not an error; the generated text takes its place and the report names
    // it as such.
    if (!readFile(origin.c_str(), source)) {
        source = generatedScanlineSource(600);
        origin = "generated source";
    }
    const char* stored = "corvid-bench-source.dat";
    writeStored(stored, source);

    std::vector<State> states;
    // 3 x 3 x 4 x 2 gives 72 states, so the default 5 rounds make 360 timed compiles.
    for (int f = 0; f < 3; ++f)
        for (int a = 0; a < 3; ++a)
            for (int s = 0; s < 4; ++s)
                for (int p = 0; p < 2; ++p)
                    states.push_back({f, a, s, p});

    std::vector<double> micros;
    std::vector<double> frontMicros;
    std::vector<double> copyMicros;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const State& state : states) {
            // Needed again for each compile, because the assembler is handed just the file name
            // and takes its symbols from what was defined before.
            bindAndDefine(state);
            auto start = std::chrono::steady_clock::now();
            auto assembler = std::make_unique<Corvid::Assembler>(stored);
            bool ok = !assembler->hasFailed();
            if (ok) {
                try {
                    assembler->entryPoint("main");
                } catch (const Corvid::Error& error) {
                    std::fprintf(stderr, "link error: %s\n", error.getMessage());
                    ok = false;
                }
            }
            auto end = std::chrono::steady_clock::now();
            // A failed compile still adds its time to micros below, while copyMicros takes
            // successful ones alone.
            failures += ok ? 0 : 1;
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            if (ok)
                copyMicros.push_back(linkAgain(*assembler));
            // linkAgain copies from this assembler, so it is released after that call, and outside
            // both timings.
            assembler.reset();
            frontMicros.push_back(scanAndPreprocess(stored, state));
        }
    }
    std::remove(stored);

    // Sorted in place: the median, minimum and maximum below are read by position.
    std::sort(micros.begin(), micros.end());
    double total = 0;
    for (double value : micros)
        total += value;
    double mean = total / micros.size();
    int lines = countLines(source);
    std::printf("source: %s (%d lines)\n", origin.c_str(), lines);
    std::printf("routines compiled: %zu (%zu states x %d rounds), failed: %d\n", micros.size(), states.size(), rounds,
                failures);
    std::printf("microseconds per routine: mean %.1f, median %.1f, min %.1f, max %.1f\n", mean,
                micros[micros.size() / 2], micros.front(), micros.back());
    // The front part was timed in runs of its own, so the remainder printed next is a difference
    // of two medians and not a direct measurement.
    double front = median(frontMicros);
    std::printf("  of which scan + preprocess (median): %.1f; parse, encode and link: %.1f\n", front,
                micros[micros.size() / 2] - front);
    // Empty when no compile succeeded, and median needs at least one value.
    if (!copyMicros.empty())
        std::printf("linked again for another record (median): %.1f microseconds\n", median(copyMicros));
    // The median, because other processes on the machine make the mean jump.
    double typical = micros[micros.size() / 2];
    // Microseconds become seconds: 600 lines in a median of 1000 microseconds are 600000 lines per
    // second.
    std::printf("lines per second (median routine): %.0f\n", lines / (typical * 1e-6));
    std::printf("routine compile (median): %.1f microseconds (target: under 2000)\n", typical);
    return failures == 0 ? 0 : 1;
}
