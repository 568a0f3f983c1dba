// libFuzzer target: arbitrary clear text through the whole assembler, linked when it assembles.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "corvid/Assembler.h"
#include "corvid/Error.h"
#include "corvid/InstructionSet.h"

namespace {

// Feeds each input to the assembler as clear text, and links it at "main" when it assembles.
// Rejected sources and link errors are normal outcomes; a linked program that breaks the checks on
// its code traps.
int32_t sharedVariable[2];

void prepareTables(const uint8_t* data, std::size_t size)
{
    Corvid::Assembler::bindExternal("scanlineAddress", &sharedVariable[0]);
    Corvid::Assembler::bindExternal("zBufferAddress", &sharedVariable[1]);
    // The first byte picks one of three filter values, so a given input takes the same conditional
    // branches each time.
    Corvid::Assembler::defineSymbol("FILTER", size ? data[0] % 3 : 0);
    Corvid::Assembler::defineSymbol("BILINEAR", 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static unsigned calls = 0;
    if (calls == 0) {
        Corvid::initialiseInstructionSet();
        Corvid::defineBuiltinSymbols();
    }
    // Removes the log on the first call and every thousandth after it, which limits its growth.
    if (calls++ % 1000 == 0)
        std::remove("ShaderLog.txt");
    prepareTables(data, size);
    Corvid::Assembler assembler(Corvid::Assembler::ClearText{reinterpret_cast<const char*>(data), size});
    if (assembler.hasFailed())
        return 0;
    try {
        const uint8_t* entry = static_cast<const uint8_t*>(assembler.entryPoint("main"));
        std::size_t codeSize = assembler.codeSize();
        const uint8_t* start = assembler.codeStart();
        // Linked code must be non-empty, end in the byte 0xCC and contain its entry point.
        if (codeSize == 0 || start[codeSize - 1] != 0xCC || entry < start || entry >= start + codeSize)
            __builtin_trap();
    } catch (const Corvid::Error&) {
    }
    return 0;
}
