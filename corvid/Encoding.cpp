// Byte counts of an Encoding record, read from its presence and size bits.
#include "corvid/Encoding.h"

namespace Corvid {

namespace {

// Every field counted is four bits wide.
int bitCount(unsigned nibble)
{
    static const unsigned char counts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    return counts[nibble & 0x0F];
}

}  // namespace

int Encoding::prefixCount() const { return bitCount(present & 0x0F); }

int Encoding::displacementBytes() const { return bitCount(sizes & 0x0F); }

int Encoding::immediateBytes() const { return bitCount(sizes >> 4); }

int Encoding::displacementOffset() const
{
    return prefixCount() + bitCount(present >> 4);
}

}  // namespace Corvid
