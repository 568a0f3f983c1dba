// The register table: general, segment, x87, MMX and XMM registers.
#include "corvid/Registers.h"

#include "corvid/Names.h"

namespace Corvid {

namespace {

struct NamedRegister {
    const char* name;
    Register reg;
};

// A register's mask holds the bit of its fixed-register row (AL, CL, AX, ...)
// plus the neighbouring bit that makes it fit only the generic class rows.
const NamedRegister registers[] = {
    {"AL", {0x20, 0}},    {"CL", {0x40, 1}},    {"DL", {0x60, 2}},    {"BL", {0x60, 3}},
    {"AH", {0x60, 4}},    {"CH", {0x60, 5}},    {"DH", {0x60, 6}},    {"BH", {0x60, 7}},
    {"AX", {0x80, 0}},    {"CX", {0x200, 1}},   {"DX", {0x100, 2}},   {"BX", {0x380, 3}},
    {"SP", {0x380, 4}},   {"BP", {0x380, 5}},   {"SI", {0x380, 6}},   {"DI", {0x380, 7}},
    {"EAX", {0x400, 0}},  {"ECX", {0x800, 1}},  {"EDX", {0xC00, 2}},  {"EBX", {0xC00, 3}},
    {"ESP", {0xC00, 4}},  {"EBP", {0xC00, 5}},  {"ESI", {0xC00, 6}},  {"EDI", {0xC00, 7}},
    {"ES", {0, 0}},       {"CS", {0, 1}},       {"SS", {0, 2}},       {"DS", {0, 3}},
    {"FS", {0, 4}},       {"GS", {0, 5}},
    {"ST0", {0x1000, 0}}, {"ST1", {0x3000, 1}}, {"ST2", {0x3000, 2}}, {"ST3", {0x3000, 3}},
    {"ST4", {0x3000, 4}}, {"ST5", {0x3000, 5}}, {"ST6", {0x3000, 6}}, {"ST7", {0x3000, 7}},
    {"MM0", {0x4000, 0}}, {"MM1", {0x4000, 1}}, {"MM2", {0x4000, 2}}, {"MM3", {0x4000, 3}},
    {"MM4", {0x4000, 4}}, {"MM5", {0x4000, 5}}, {"MM6", {0x4000, 6}}, {"MM7", {0x4000, 7}},
    {"XMM0", {0x8000, 0}}, {"XMM1", {0x8000, 1}}, {"XMM2", {0x8000, 2}}, {"XMM3", {0x8000, 3}},
    {"XMM4", {0x8000, 4}}, {"XMM5", {0x8000, 5}}, {"XMM6", {0x8000, 6}}, {"XMM7", {0x8000, 7}},
};

}  // namespace

const Register* findRegister(const char* name)
{
    // Every register name has two to four characters; most identifiers do not.
    if (name[0] == '\0' || name[1] == '\0' || (name[2] != '\0' && name[3] != '\0' && name[4] != '\0'))
        return nullptr;
    for (const NamedRegister& entry : registers) {
        if (compareNoCase(entry.name, name) == 0)
            return &entry.reg;
    }
    return nullptr;
}

}  // namespace Corvid
