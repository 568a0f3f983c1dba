// Byte counts of an Encoding record, read from its presence and size bits.
#include "corvid/Encoding.h"

namespace Corvid {

namespace {

int bitCount(unsigned bits)
{
    int count = 0;
    for (; bits; bits >>= 1)
        count += bits & 1;
    return count;
}

}  // namespace

int Encoding::prefixCount() const { return bitCount(present & 0x0F); }

int Encoding::displacementBytes() const { return bitCount(sizes & 0x0F); }

int Encoding::immediateBytes() const { return bitCount(sizes >> 4); }

int Encoding::displacementOffset() const
{
    return prefixCount() + bitCount(present & (EscapePresent | OpcodePresent | ModRMPresent | SIBPresent));
}

}  // namespace Corvid
