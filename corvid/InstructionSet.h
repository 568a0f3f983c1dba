// The instruction set: table rows grouped by mnemonic into chains of candidate forms.
#pragma once

#include <cstdint>
#include <vector>

#include "corvid/NameIndex.h"
#include "corvid/OperandType.h"

namespace Corvid {

// One row of corvid/InstructionTable.inc.
struct InstructionRow {
    const char* mnemonic;
    const char* operands;
    const char* encoding;
    uint32_t processor;
};

// One candidate form of a mnemonic.
struct Instruction {
    bool match;
    const InstructionRow* row;
    int32_t specifier;
    uint32_t operand1;
    uint32_t operand2;
    uint32_t operand3;
    uint32_t processor;
    Instruction* next;
    // The row's immediate byte is read as signed (opcodes 83, 6A and 6B, and
    // one-byte branch displacements): a number written for it must lie in
    // -128..127, or a wider candidate takes the line.
    bool signedByte;
    // A VEX template (corvid/VexEncoder.h): only these rows take a register or
    // memory as third operand, and a fourth operand.
    bool vex;
    uint32_t operand4;
    // The union of operands 3 and 4 of the mnemonic's VEX rows, the same in
    // each of its candidates: what the parser lets stand in those places.
    uint32_t vexOperands3;
    uint32_t vexOperands4;
};

// The mask of an operand-type name ("reg32", "r/m8", ...), letter case ignored;
// 0 for an unknown name and for the names that accept nothing.
uint32_t operandTypeMask(const char* name);

// The value of a size specifier word (NEAR 1 ... PTR 7, YMMWORD 8), 0 when it is none.
int sizeSpecifier(const char* name);
// The same, with the name's foldedHash (corvid/Names.h) already taken.
int sizeSpecifier(const char* name, uint32_t hash);

class InstructionSet {
public:
    // Groups the rows by mnemonic (stable: table order within a mnemonic is
    // candidate order) and parses every row's operand text. Throws
    // "Invalid operand encoding '%s %s'" for a malformed row.
    InstructionSet(const InstructionRow* rows, int count);

    // First candidate of the mnemonic, every candidate's match flag set;
    // nullptr when the mnemonic is unknown.
    Instruction* lookup(const char* mnemonic);
    // The same, with the mnemonic's foldedHash (corvid/Names.h) already taken.
    Instruction* lookup(const char* mnemonic, uint32_t hash);

    int mnemonicCount() const { return static_cast<int>(entries.size()); }
    int rowCount() const { return static_cast<int>(candidates.size()); }

private:
    static void gatherVexOperands(Instruction* first);

    struct Entry {
        const char* mnemonic;
        Instruction* first;
    };

    std::vector<const InstructionRow*> sortedRows;
    std::vector<Instruction> candidates;
    std::vector<Entry> entries;
    NameIndex<Instruction*> index;  // of entries, by mnemonic
};

// The rows of corvid/InstructionTable.inc.
extern const InstructionRow instructionTable[];
extern const int instructionTableSize;

// The process-wide set built from instructionTable; valid after
// initialiseInstructionSet().
InstructionSet& instructionSet();

// Builds the process-wide set and sets the default error; idempotent.
void initialiseInstructionSet();

}  // namespace Corvid
