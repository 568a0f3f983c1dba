// The register table: general, segment, x87, MMX, XMM and YMM registers.
#include "corvid/Registers.h"

#include "corvid/NameIndex.h"
#include "corvid/OperandType.h"

namespace Corvid {

namespace {

// The fixed registers of the table rows carry their own mask, the others
// that of their class (corvid/OperandType.h).
using namespace OperandType;

const NamedValue<Register> registers[] = {
    {"AL", {AL, 0}},       {"CL", {CL, 1}},       {"DL", {Reg8, 2}},     {"BL", {Reg8, 3}},     {"AH", {Reg8, 4}},
    {"CH", {Reg8, 5}},     {"DH", {Reg8, 6}},     {"BH", {Reg8, 7}},     {"AX", {AX, 0}},       {"CX", {CX, 1}},
    {"DX", {DX, 2}},       {"BX", {Reg16, 3}},    {"SP", {Reg16, 4}},    {"BP", {Reg16, 5}},    {"SI", {Reg16, 6}},
    {"DI", {Reg16, 7}},    {"EAX", {EAX, 0}},     {"ECX", {ECX, 1}},     {"EDX", {Reg32, 2}},   {"EBX", {Reg32, 3}},
    {"ESP", {Reg32, 4}},   {"EBP", {Reg32, 5}},   {"ESI", {Reg32, 6}},   {"EDI", {Reg32, 7}},   {"ES", {0, 0}},
    {"CS", {0, 1}},        {"SS", {0, 2}},        {"DS", {0, 3}},        {"FS", {0, 4}},        {"GS", {0, 5}},
    {"ST0", {ST0, 0}},     {"ST1", {FpuReg, 1}},  {"ST2", {FpuReg, 2}},  {"ST3", {FpuReg, 3}},  {"ST4", {FpuReg, 4}},
    {"ST5", {FpuReg, 5}},  {"ST6", {FpuReg, 6}},  {"ST7", {FpuReg, 7}},  {"MM0", {MmReg, 0}},   {"MM1", {MmReg, 1}},
    {"MM2", {MmReg, 2}},   {"MM3", {MmReg, 3}},   {"MM4", {MmReg, 4}},   {"MM5", {MmReg, 5}},   {"MM6", {MmReg, 6}},
    {"MM7", {MmReg, 7}},   {"XMM0", {XmmReg, 0}}, {"XMM1", {XmmReg, 1}}, {"XMM2", {XmmReg, 2}}, {"XMM3", {XmmReg, 3}},
    {"XMM4", {XmmReg, 4}}, {"XMM5", {XmmReg, 5}}, {"XMM6", {XmmReg, 6}}, {"XMM7", {XmmReg, 7}}, {"YMM0", {YmmReg, 0}},
    {"YMM1", {YmmReg, 1}}, {"YMM2", {YmmReg, 2}}, {"YMM3", {YmmReg, 3}}, {"YMM4", {YmmReg, 4}}, {"YMM5", {YmmReg, 5}},
    {"YMM6", {YmmReg, 6}}, {"YMM7", {YmmReg, 7}},
};

const NameIndex<Register>& registerIndex()
{
    static const NameIndex<Register> index = indexOf(registers);
    return index;
}

}  // namespace

namespace {

// Every register name has two to four characters; most identifiers do not.
bool registerLength(const char* name)
{
    return !(name[0] == '\0' || name[1] == '\0' || (name[2] != '\0' && name[3] != '\0' && name[4] != '\0'));
}

}  // namespace

const Register* findRegister(const char* name)
{
    return registerLength(name) ? registerIndex().find(name) : nullptr;
}

const Register* findRegister(const char* name, uint32_t hash)
{
    return registerLength(name) ? registerIndex().find(name, hash) : nullptr;
}

}  // namespace Corvid
