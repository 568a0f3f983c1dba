// The line parser: label, mnemonic, up to three classified operands (four in VEX rows), candidate narrowing.
#pragma once

#include "corvid/Encoding.h"
#include "corvid/InstructionSet.h"
#include "corvid/Operand.h"

namespace Corvid {

class Scanner;
class Token;

class Parser {
public:
    Parser(Scanner& source, InstructionSet& set) : in(source), set(set) {}

    // Parses the line at the current position and returns its encoded record;
    // leaves the position at the line's end (or after the last operand a
    // candidate can take).
    Encoding parseLine();

private:
    void reset();
    void parseLabel();
    void parseMnemonic();
    void applySizeSpecifier();
    Operand parseOperand(int number);
    void recordOperand(int number, const Operand& operand);
    Operand parseImmediate();
    Operand parseRegisterOrReference();
    Operand parseMemoryReference();
    void memoryIdentifier(const Token& prev, const Token& cur, const Token& next);
    void memoryPunctuator(const Token& prev, const Token& cur, const Token& next);
    void memoryInteger(const Token& prev, const Token& cur, const Token& next);
    void setReference(const char* name);
    void recordValue(const Operand& operand);
    void narrow(int operand, const Operand& written);
    bool vexRowsTake(int operand, uint32_t types) const;
    Instruction* chosen() const;

    Scanner& in;
    InstructionSet& set;
    Instruction* candidates = nullptr;
    Encoding record;
    OperandInfo info;
    bool hasImmediate = false;
};

}  // namespace Corvid
