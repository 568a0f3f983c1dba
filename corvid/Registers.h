// The register names the parser knows, with their operand-type masks and numbers.
#pragma once

#include <cstdint>

namespace Corvid {

struct Register {
    uint32_t type;  // 0 for the segment registers, which parse as identifiers
    int number;
};

// The register of that name (letter case ignored); nullptr for other names.
const Register* findRegister(const char* name);
// The same, with the name's foldedHash (corvid/Names.h) already taken.
const Register* findRegister(const char* name, uint32_t hash);

}  // namespace Corvid
