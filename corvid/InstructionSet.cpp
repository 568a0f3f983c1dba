// Building the instruction set from the table rows, and mnemonic lookup.
#include "corvid/InstructionSet.h"

#include <algorithm>
#include <memory>
#include <string>

#include "corvid/Error.h"
#include "corvid/Names.h"
#include "corvid/VexEncoder.h"

namespace Corvid {

// Expands the table rows into an array through the INSN macro and turns each row into an
// Instruction whose operand names have become masks. The InstructionSet constructor sorts the rows
// by mnemonic, links the forms of one mnemonic through their next pointers and indexes the head of
// each chain by hashed name. A lookup returns that head and sets the match flag along the chain,
// so it writes to candidates that all callers of the set share. The process-wide set is built from
// the array on first use.
const InstructionRow instructionTable[] = {
#define INSN(mnemonic, operands, encoding, processor) {mnemonic, operands, encoding, processor},
#include "corvid/InstructionTable.inc"
#undef INSN
};
const int instructionTableSize = sizeof instructionTable / sizeof instructionTable[0];

namespace {

// Runs of spaces and commas count as one separator, so "reg32, imm8" gives two words. The
// terminator is tested after the push, which keeps the last word.
std::vector<std::string> splitOperandText(const char* text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char* c = text;; ++c) {
        if (*c == ' ' || *c == ',' || *c == '\0') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
            if (*c == '\0')
                return words;
        } else {
            word += *c;
        }
    }
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether the template's immediate byte is sign-extended by the processor.
bool hasSignedByte(const char* encoding)
{
    bool byteImmediate = false;
    bool signExtendingOpcode = false;
    bool sawOpcode = false;
    // Tokens are two characters with one separator between them. The step is 2 at the last token
    // so that it lands on the terminator and not past it.
    for (const char* token = encoding; token[0] && token[1]; token += token[2] ? 3 : 2) {
        std::string text(token, 2);
        if (text == "-b")
            return true;
        if (text == "ib")
            byteImmediate = true;
        // Only the first hex pair is judged as the opcode: "83 /0 ib" is signed, while a later 83,
        // as in "0F 83", does not count.
        if (!sawOpcode && isHexDigit(token[0]) && isHexDigit(token[1])) {
            sawOpcode = true;
            signExtendingOpcode = text == "83" || text == "6A" || text == "6B";
        }
        if (!token[2])
            break;
    }
    return byteImmediate && signExtendingOpcode;
}

Instruction makeCandidate(const InstructionRow& row)
{
    // The values follow the member order of Instruction. Operands the row does not name stay Void.
    Instruction candidate{false,
                          &row,
                          0,
                          OperandType::Void,
                          OperandType::Void,
                          OperandType::Void,
                          row.processor,
                          nullptr,
                          hasSignedByte(row.encoding),
                          isVexTemplate(row.encoding),
                          OperandType::Void,
                          0,
                          0};
    std::vector<std::string> words = splitOperandText(row.operands);
    std::size_t next = 0;
    // A size word is accepted only in front of the operands; in a later place its mask is 0 and
    // the row is rejected.
    if (next < words.size() && sizeSpecifier(words[next].c_str()) != 0)
        candidate.specifier = sizeSpecifier(words[next++].c_str());
    uint32_t* operands[] = {&candidate.operand1, &candidate.operand2, &candidate.operand3, &candidate.operand4};
    int operandCount = candidate.vex ? 4 : 3;
    for (int i = 0; i < operandCount; ++i) {
        uint32_t* operand = operands[i];
        if (next == words.size())
            return candidate;
        uint32_t mask = operandTypeMask(words[next].c_str());
        if (mask == 0)
            break;
        *operand = mask;
        ++next;
    }
    // Words are left over after an unknown name, or after more operands than the row may have
    // (three, or four for VEX).
    if (next == words.size())
        return candidate;
    throw Error("Invalid operand encoding '%s %s'", row.mnemonic, row.operands);
}

}  // namespace

InstructionSet::InstructionSet(const InstructionRow* rows, int count)
{
    for (int i = 0; i < count; ++i)
        sortedRows.push_back(&rows[i]);
    // Stable: within a mnemonic the table's order is the candidate order.
    std::stable_sort(sortedRows.begin(), sortedRows.end(), [](const InstructionRow* a, const InstructionRow* b) {
        return compareNoCase(a->mnemonic, b->mnemonic) < 0;
    });
    // Chains and entries hold pointers into this vector, so it must not reallocate while it is
    // filled.
    candidates.reserve(sortedRows.size());
    for (const InstructionRow* row : sortedRows) {
        candidates.push_back(makeCandidate(*row));
        Instruction* candidate = &candidates.back();
        // Sorting has put equal mnemonics side by side, so the previous candidate belongs to the
        // same chain.
        if (!entries.empty() && compareNoCase(entries.back().mnemonic, row->mnemonic) == 0)
            (candidate - 1)->next = candidate;
        else
            entries.push_back({row->mnemonic, candidate});
    }
    for (const Entry& entry : entries) {
        index.add(entry.mnemonic, entry.first);
        gatherVexOperands(entry.first);
    }
}

// Merges the masks over the VEX rows, then stores them in every candidate, the others included.
// Rows with Imm8 (0x6) and Void (0x1) as third operand give 0x7; a chain without VEX rows gets 0.
void InstructionSet::gatherVexOperands(Instruction* first)
{
    uint32_t third = 0, fourth = 0;
    for (const Instruction* candidate = first; candidate; candidate = candidate->next) {
        if (candidate->vex) {
            third |= candidate->operand3;
            fourth |= candidate->operand4;
        }
    }
    for (Instruction* candidate = first; candidate; candidate = candidate->next) {
        candidate->vexOperands3 = third;
        candidate->vexOperands4 = fourth;
    }
}

Instruction* InstructionSet::lookup(const char* mnemonic) { return lookup(mnemonic, foldedHash(mnemonic)); }

// The hash must be the foldedHash of this mnemonic, since the index compares hashes before names.
Instruction* InstructionSet::lookup(const char* mnemonic, uint32_t hash)
{
    Instruction* const* found = index.find(mnemonic, hash);
    if (!found)
        return nullptr;
    for (Instruction* candidate = *found; candidate; candidate = candidate->next)
        candidate->match = true;
    return *found;
}

namespace {

std::unique_ptr<InstructionSet>& processSet()
{
    static std::unique_ptr<InstructionSet> set;
    return set;
}

}  // namespace

void initialiseInstructionSet()
{
    // If the constructor throws, the pointer stays empty and the next call builds again.
    if (!processSet())
        processSet() = std::make_unique<InstructionSet>(instructionTable, instructionTableSize);
    setDefaultError("Internal error");
}

InstructionSet& instructionSet()
{
    if (!processSet())
        initialiseInstructionSet();
    return *processSet();
}

}  // namespace Corvid
