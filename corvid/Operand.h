// What the parser learns about one written operand, and what the encoder needs of all of them.
#pragma once

#include <cstdint>
#include <string>

#include "corvid/OperandType.h"

namespace Corvid {

struct Operand {
    uint32_t type = 0;       // operand-type mask of the written operand
    std::string text;        // the text of a string operand
    int32_t value = 0;       // register number, or the immediate
    bool reference = false;  // an identifier, resolved by the linker
};

// The operand information beside the Encoding record: types and registers of
// the operands (3 and 4 only in the VEX rows) and the addressing of the
// memory operand.
struct OperandInfo {
    uint32_t type1 = 0;
    uint32_t type2 = 0;
    uint32_t type3 = 0;
    uint32_t type4 = 0;
    int register1 = -1;
    int register2 = -1;
    int register3 = -1;
    int register4 = -1;
    int base = -1;
    int index = -1;
    int scale = 0;
};

}  // namespace Corvid
