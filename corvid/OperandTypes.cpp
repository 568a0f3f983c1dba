// The operand-type names of the table rows and the size specifier words.
#include "corvid/InstructionSet.h"
#include "corvid/Names.h"


namespace Corvid {

namespace {

struct NamedMask {
    const char* name;
    uint32_t mask;
};

// Names with mask 0 (segment registers, mem80) are deliberately absent: a row
// naming them is malformed.
const NamedMask operandTypes[] = {
    {"", 0x1},           {"1", 0x2},           {"imm", 0x1E},        {"imm8", 0x6},
    {"imm16", 0xE},      {"imm32", 0x1E},      {"AL", 0x20},         {"AX", 0x80},
    {"EAX", 0x400},      {"DX", 0x100},        {"CL", 0x40},         {"CX", 0x200},
    {"ECX", 0x800},      {"ST0", 0x1000},      {"reg8", 0x60},       {"reg16", 0x380},
    {"reg32", 0xC00},    {"fpureg", 0x3000},   {"mmreg", 0x4000},    {"xmmreg", 0x8000},
    {"mem", 0x1F0000},   {"mem8", 0x10000},    {"mem16", 0x20000},   {"mem32", 0x40000},
    {"mem64", 0x80000},  {"mem128", 0x100000}, {"r/m8", 0x10060},    {"r/m16", 0x20380},
    {"r/m32", 0x40C00},  {"r/m64", 0x84000},   {"r/m128", 0x108000}, {"xmm32", 0x48000},
    {"xmm64", 0x88000},  {"str", 0x200000},
};

const NamedMask sizeSpecifiers[] = {
    {"NEAR", 1}, {"SHORT", 1}, {"BYTE", 2},    {"WORD", 3}, {"DWORD", 4}, {"QWORD", 5},
    {"MMWORD", 5}, {"XMMWORD", 6}, {"XWORD", 6}, {"OWORD", 6}, {"PTR", 7},
};

}  // namespace

uint32_t operandTypeMask(const char* name)
{
    for (const NamedMask& entry : operandTypes) {
        if (compareNoCase(entry.name, name) == 0)
            return entry.mask;
    }
    return 0;
}

int sizeSpecifier(const char* name)
{
    for (const NamedMask& entry : sizeSpecifiers) {
        if (compareNoCase(entry.name, name) == 0)
            return static_cast<int>(entry.mask);
    }
    return 0;
}

}  // namespace Corvid
