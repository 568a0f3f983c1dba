// The operand-type names of the table rows and the size specifier words.
#include "corvid/InstructionSet.h"
#include "corvid/NameIndex.h"
#include "corvid/Names.h"


namespace Corvid {

namespace {

using NamedMask = NamedValue<uint32_t>;

// Names with mask 0 (segment registers, mem80) are deliberately absent: a row
// naming them is malformed.
using namespace OperandType;

// Each mask is what a row accepts in that place. The r/m names join a register class with one
// memory width: "r/m8" is 0x60 | 0x10000 = 0x10060, while "mem" takes every width.
const NamedMask operandTypes[] = {
    {"", Void},        {"1", One},         {"imm", Immediate}, {"imm8", Imm8},   {"imm16", Imm16},   {"imm32", Imm32},
    {"AL", AL},        {"AX", AX},         {"EAX", EAX},       {"DX", DX},       {"CL", CL},         {"CX", CX},
    {"ECX", ECX},      {"ST0", ST0},       {"reg8", Reg8},     {"reg16", Reg16}, {"reg32", Reg32},   {"fpureg", FpuReg},
    {"mmreg", MmReg},  {"xmmreg", XmmReg}, {"mem", Memory},    {"mem8", Mem8},   {"mem16", Mem16},   {"mem32", Mem32},
    {"mem64", Mem64},  {"mem128", Mem128}, {"r/m8", RM8},      {"r/m16", RM16},  {"r/m32", RM32},    {"r/m64", RM64},
    {"r/m128", RM128}, {"xmm32", Xmm32},   {"xmm64", Xmm64},   {"str", String},  {"ymmreg", YmmReg}, {"mem256", Mem256},
    {"r/m256", RM256}, {"xmm16", Xmm16},
};

// Synonyms share a value, so a row written with QWORD equals one with MMWORD. No word may have the
// value 0, which means "no specifier" to callers.
const NamedValue<int> sizeSpecifiers[] = {
    {"NEAR", 1},   {"SHORT", 1},   {"BYTE", 2},  {"WORD", 3},  {"DWORD", 4}, {"QWORD", 5},
    {"MMWORD", 5}, {"XMMWORD", 6}, {"XWORD", 6}, {"OWORD", 6}, {"PTR", 7},   {"YMMWORD", 8},
};

}  // namespace

// A plain scan in table order; makeCandidate turns a result of 0 into its error for a malformed
// row.
uint32_t operandTypeMask(const char* name)
{
    for (const NamedMask& entry : operandTypes) {
        if (compareNoCase(entry.name, name) == 0)
            return entry.value;
    }
    return 0;
}

int sizeSpecifier(const char* name) { return sizeSpecifier(name, foldedHash(name)); }

int sizeSpecifier(const char* name, uint32_t hash)
{
    // Built once, on the first call, and kept for later ones. The hash must come from foldedHash
    // of the same name, or the word is not found.
    static const NameIndex<int> index = indexOf(sizeSpecifiers);
    const int* value = index.find(name, hash);
    return value ? *value : 0;
}

}  // namespace Corvid
