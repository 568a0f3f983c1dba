// The encoder: applies a row's template to a parsed line, and emits a record's bytes.
#pragma once

#include <cstdint>

#include "corvid/Encoding.h"
#include "corvid/InstructionSet.h"
#include "corvid/Operand.h"

namespace Corvid {

// Sets prefixes, opcode, ModR/M, SIB and the displacement and immediate sizes
// of the record from the row's template. Throws Corvid::Error.
void encode(Encoding& record, const OperandInfo& info, const Instruction& row);

// The bytes of the record placed at `address`; they are stored at
// `destination` unless it is null (sizing only). Returns the byte count.
// Throws "ALIGN value too big: %d bytes".
uint64_t emit(const Encoding& record, uint32_t address, uint8_t* destination);
// The byte count alone: what emit would return.
uint64_t sizeAt(const Encoding& record, uint32_t address);
// The same with the displacement and immediate given apart from the record's.
uint64_t emit(const Encoding& record, Encoding::Fields fields, uint32_t address, uint8_t* destination);

}  // namespace Corvid
