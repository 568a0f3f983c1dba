// ModR/M and SIB bytes and the displacement size from a memory operand's base, index, scale and displacement.
#include "corvid/ModRMEncoder.h"

#include "corvid/Error.h"

namespace Corvid {

ModRMEncoder::ModRMEncoder(Encoding& record, const OperandInfo& info) : record(record), info(info)
{
    if (record.present & Encoding::ModRMPresent)
        throwDefaultError();
    settleEspIndex();
}

int ModRMEncoder::memoryMod()
{
    if (info.base < 0)
        return displacement32(0);
    // Only a reference inside the brackets is an address to add to the
    // displacement; an immediate reference goes into the immediate.
    if (record.hasReference && record.referenceInMemory)
        return displacement32(2);
    if (record.displacement == 0)
        return 0;
    if (record.displacement >= -128 && record.displacement <= 127) {
        record.sizes |= Encoding::Displacement8;
        return 1;
    }
    return displacement32(2);
}

void ModRMEncoder::complete(int mod, int reg, int rm)
{
    sib(mod, rm);
    record.modRM = static_cast<uint8_t>((mod << 6) | ((reg & 7) << 3) | rm);
    record.present |= Encoding::ModRMPresent;
}

int ModRMEncoder::displacement32(int mod)
{
    record.sizes |= Encoding::Displacement32;
    return mod;
}

// ESP has no encoding as an index. Written unscaled it trades places with
// the base, before the mod and the displacement are chosen from the base
// ([esp * 1 + 8] is [esp + 8]); ESP as both base and index has no form.
void ModRMEncoder::settleEspIndex()
{
    if (info.index != 4)
        return;
    if (info.scale != 1)
        throw Error("ESP can't be scaled index in memory reference");
    if (info.base == 4)
        throw Error("ESP can't be both base and index in memory reference");
    info.index = info.base;
    info.base = 4;
}

void ModRMEncoder::sib(int& mod, int& rm)
{
    bool needed = info.scale != 0 || info.index >= 0 || (info.base >= 0 && (rm == 4 || rm == 5));
    if (!needed) {
        if (record.present & Encoding::SIBPresent)
            throwDefaultError();
        return;
    }
    record.present |= Encoding::SIBPresent;
    rm = 4;
    int base = info.base;
    int index = info.index;
    if (base == 5 && mod == 0) {
        mod = 1;
        record.sizes |= Encoding::Displacement8;
    }
    int baseField = base;
    if (base < 0) {
        baseField = 5;
        mod = 0;
        record.sizes |= Encoding::Displacement32;
    }
    int indexField = index < 0 ? 4 : index;
    int scaleField = info.scale == 2 ? 1 : info.scale == 4 ? 2 : info.scale == 8 ? 3 : 0;
    record.sib = static_cast<uint8_t>((scaleField << 6) | ((indexField & 7) << 3) | (baseField & 7));
}

}  // namespace Corvid
