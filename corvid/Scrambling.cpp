// Whole-buffer transforms between the stored and the clear form of a source.
#include "corvid/Scrambling.h"

namespace Corvid {

void restoreSource(char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(restoreSourceByte(static_cast<unsigned char>(bytes[i])));
}

void storeSource(char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(storeSourceByte(static_cast<unsigned char>(bytes[i])));
}

}  // namespace Corvid
