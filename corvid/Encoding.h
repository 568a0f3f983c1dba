// One parsed and encoded source line, ready to be sized, linked and emitted, with its byte counts.
#pragma once

#include <cstdint>
#include <string>

namespace Corvid {

struct Encoding {
    // Bits of `present`.
    static constexpr uint8_t EscapePresent = 0x10;
    static constexpr uint8_t OpcodePresent = 0x20;
    static constexpr uint8_t ModRMPresent = 0x40;
    static constexpr uint8_t SIBPresent = 0x80;
    // Bits of `sizes`: displacement bytes 0-3, immediate bytes 0-3.
    static constexpr uint8_t Displacement8 = 0x01;
    static constexpr uint8_t Displacement32 = 0x0F;
    static constexpr uint8_t Immediate8 = 0x10;
    static constexpr uint8_t Immediate16 = 0x30;
    static constexpr uint8_t Immediate32 = 0xF0;

    static constexpr int32_t NotSet = static_cast<int32_t>(0xCCCCCCCC);
    static constexpr uint8_t DataMarker = 0xF1;

    std::string label;  // empty when the line defines none
    // The identifier the instruction refers to; for DB with a string, the text.
    std::string reference;
    bool hasReference = false;
    // The reference was written inside the memory operand (its address is
    // added to the displacement) rather than as an immediate operand.
    bool referenceInMemory = false;
    uint8_t relative = 0;
    uint8_t present = 0;
    uint8_t sizes = 0;
    uint8_t prefix[4] = {0xCC, 0xCC, 0xCC, 0xCC};
    uint8_t opcode = 0xCC;
    uint8_t escape = 0xCC;
    uint8_t modRM = 0xCC;
    uint8_t sib = 0xCC;
    int32_t displacement = NotSet;
    int32_t immediate = NotSet;

    // The two values a link patches, kept apart so that linking leaves the
    // record as it was parsed.
    struct Fields {
        int32_t displacement;
        int32_t immediate;
    };
    Fields fields() const { return {displacement, immediate}; }

    // Inline: the linker asks them of every record in every pass.
    int prefixCount() const { return bitCount(present & 0x0F); }
    bool isData() const { return (present & 0x01) && prefix[0] == DataMarker; }
    int displacementBytes() const { return bitCount(sizes & 0x0F); }
    int immediateBytes() const { return bitCount(sizes >> 4); }
    // Where an instruction's displacement bytes start within its bytes (its
    // immediate follows them).
    int displacementOffset() const { return prefixCount() + bitCount(present >> 4); }

private:
    // Every field counted is four bits wide.
    static int bitCount(unsigned nibble)
    {
        constexpr unsigned char counts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
        return counts[nibble & 0x0F];
    }
};

}  // namespace Corvid
