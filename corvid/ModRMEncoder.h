// ModR/M, SIB and displacement size of one instruction, shared by the legacy and the VEX templates.
#pragma once

#include "corvid/Encoding.h"
#include "corvid/Operand.h"

namespace Corvid {

class ModRMEncoder {
public:
    // Takes the parsed addressing of the line's memory operand (if any) and
    // settles an ESP index. Throws Corvid::Error for ESP scaled or both base
    // and index.
    ModRMEncoder(Encoding& record, const OperandInfo& info);

    // The mod field for the memory operand; sets the displacement size.
    int memoryMod();
    // The r/m field for the memory operand (5: no base, displacement only).
    int memoryRM() const { return info.base < 0 ? 5 : info.base; }
    // Adds the SIB byte where the addressing needs one, then the ModR/M byte.
    void complete(int mod, int reg, int rm);

private:
    void settleEspIndex();
    int displacement32(int mod);
    void sib(int& mod, int& rm);

    Encoding& record;
    OperandInfo info;  // a copy: an ESP index exchanges base and index
};

}  // namespace Corvid
