// VEX templates (the AVX and AVX2 rows of corvid/InstructionTable.inc): recognising them and encoding a line by one.
#pragma once

#include "corvid/Encoding.h"
#include "corvid/InstructionSet.h"
#include "corvid/Operand.h"

namespace Corvid {

// Whether a row's template is a VEX template: it starts with L0 or L1.
bool isVexTemplate(const char* encoding);

// Sets the VEX prefix (in the record's prefix slots: C5 and one byte, or C4
// and two), the opcode, ModR/M, SIB and the displacement and immediate sizes
// from the row's VEX template. Throws Corvid::Error.
void encodeVex(Encoding& record, const OperandInfo& info, const Instruction& row);

}  // namespace Corvid
