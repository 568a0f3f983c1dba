// Parsing one source line into an encoded record: label, mnemonic, operands, candidate choice.
#include "corvid/Parser.h"

#include <cstring>
#include <string>

#include "corvid/Encoder.h"
#include "corvid/Error.h"
#include "corvid/Names.h"
#include "corvid/Registers.h"
#include "corvid/Scanner.h"

namespace Corvid {

namespace {

// Turns one source line at a time into an encoded record. parseLine resets the state, takes an
// optional label, looks up the mnemonic's list of candidate rows and then reads operand by
// operand; an operand clears match on the rows it does not fit and leaves its types, registers and
// values in record and info. The first row still matching is handed to encode together with both.
// The steps share the scanner's current position and the candidates list, so their order is fixed,
// and syntax errors leave as exceptions.
constexpr std::size_t mnemonicCapacity = 255;

// A bracketed operand is any memory and fits a row of any memory size.
bool accepts(uint32_t written, uint32_t row)
{
    // Apart from memory, the row must hold every written bit, so a specific operand fits a more
    // general row but not the reverse: written 0x1 fits row 0x3, while written 0x3 does not fit
    // row 0x1.
    if ((written & row) == written)
        return true;
    return written == OperandType::Memory && (written & row) != 0;
}

// Rows without a specifier of their own are narrowed by their first combined
// register-or-memory operand, tested from the smallest size up.
bool keepsForSpecifier(const Instruction& candidate, int s)
{
    // A row with its own specifier also stays when none is written; otherwise the two must be
    // equal.
    if (candidate.specifier != 0)
        return s == 0 || s == candidate.specifier;
    if (s == 0)
        return true;
    struct SizedType {
        uint32_t type;
        int specifier;
    };
    static const SizedType sizedTypes[] = {{OperandType::RM8, 2},  {OperandType::RM16, 3},  {OperandType::RM32, 4},
                                           {OperandType::RM64, 5}, {OperandType::RM128, 6}, {OperandType::RM256, 8}};
    // The first type found decides, so the smaller size wins in a row that has two: with RM8 and
    // RM32 operands only specifier 2 keeps the row. The comparison is for equality, so a row type
    // that merely includes these bits is not counted.
    for (const SizedType& sized : sizedTypes) {
        uint32_t type = sized.type;
        if (candidate.operand1 == type || candidate.operand2 == type || candidate.operand3 == type)
            return s == sized.specifier;
    }
    return true;
}

uint32_t immediateType(int32_t value)
{
    // The unsigned view makes a negative value large: 200 is Imm8 and 300 is Imm16, but -1 becomes
    // 0xFFFFFFFF and is Imm32.
    uint32_t bits = static_cast<uint32_t>(value);
    if (bits <= 0xFF)
        return OperandType::Imm8;
    if (bits <= 0xFFFF)
        return OperandType::Imm16;
    return OperandType::Imm32;
}

int32_t floatBits(float value)
{
    int32_t bits;
    // Copying the bytes keeps the bit pattern without breaking the aliasing rules, so 1.0f becomes
    // 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool isImmediateStart(char c) { return c == '+' || c == '-' || c == '~'; }

uint32_t operandOf(const Instruction& candidate, int operand)
{
    switch (operand) {
    case 1:
        return candidate.operand1;
    case 2:
        return candidate.operand2;
    case 3:
        return candidate.operand3;
    default:
        return candidate.operand4;
    }
}

}  // namespace

Encoding Parser::parseLine()
{
    reset();
    parseLabel();
    if (in.isEndOfLine())
        return record;
    parseMnemonic();
    for (int number = 1; number <= 4; ++number) {
        // The fourth position is looked at only when the mnemonic's VEX masks allow one; otherwise
        // the loop stops there and whatever follows stays unread for the caller.
        if (number == 4 && !vexRowsTake(4, ~OperandType::Void))
            break;
        Operand operand = parseOperand(number);
        // A missing operand goes through the same two steps as Void, so rows are tested at that
        // position too.
        narrow(number, operand);
        recordOperand(number, operand);
    }
    Instruction* row = chosen();
    if (!row)
        throw Error("Operands mismatch");
    encode(record, info, *row);
    return record;
}

void Parser::reset()
{
    candidates = nullptr;
    record = Encoding();
    info = OperandInfo();
    hasImmediate = false;
}

void Parser::parseLabel()
{
    if (!in.isEndOfLine() && in.isIdentifier() && in.peek(1)->isPunctuator(':')) {
        record.label = in.getString();
        in.advance(2);
    }
}

void Parser::parseMnemonic()
{
    if (!in.isIdentifier())
        throwDefaultError();
    candidates = set.lookup(in.getString(), in.getNameHash());
    // Mnemonics of several words ("rep movsd") are looked up as one name.
    std::string mnemonic = candidates ? std::string() : in.getString();
    in.advance();
    // Words are added until a name is found, so the shortest known name wins. If "rep" alone is
    // unknown, "rep movsd" is tried next; identifiers after a hit are left to be read as operands.
    while (!candidates && in.isIdentifier()) {
        mnemonic += ' ';
        mnemonic += in.getString();
        in.advance();
        if (mnemonic.size() > mnemonicCapacity)
            throw Error("Unrecognised mnemonic");
        candidates = set.lookup(mnemonic.c_str());
    }
    if (!candidates)
        throw Error("Unrecognised mnemonic");
}

void Parser::applySizeSpecifier()
{
    int s = 0;
    if (in.isIdentifier()) {
        s = sizeSpecifier(in.getString(), in.getNameHash());
        if (s != 0) {
            in.advance();
            if (in.isIdentifier() && compareNoCase(in.getString(), "PTR") == 0)
                in.advance();
        }
    }
    // With s at 0 no row is dropped. In this file match is only cleared, never set again, so each
    // operand can only shrink the set.
    for (Instruction* candidate = candidates; candidate; candidate = candidate->next) {
        if (candidate->match && !keepsForSpecifier(*candidate, s))
            candidate->match = false;
    }
}

// The operands differ in what they may be: only the first may be a real or a
// string, and the third neither memory nor a register or reference unless a
// VEX row takes one there; a size specifier may stand before those that may
// be memory. Only VEX rows have a fourth operand.
Operand Parser::parseOperand(int number)
{
    const Operand absent{OperandType::Void, "", 0};
    if (number > 1) {
        if (!in.isPunctuator(',')) {
            if (in.isEndOfLine())
                return absent;
            throw Error("Operands must be separated by comma");
        }
        in.advance();
    }
    bool registerOrMemory = number < 3 || vexRowsTake(number, OperandType::RegisterOrMemory);
    if (registerOrMemory)
        applySizeSpecifier();
    if (in.isEndOfLine())
        return absent;
    if (in.isPunctuator()) {
        char c = in.getPunctuator();
        if (isImmediateStart(c))
            return parseImmediate();
        if (c == '[' && registerOrMemory)
            return parseMemoryReference();
        throw Error("Unexpected punctuator after mnemonic '%c'", c);
    }
    if (number == 1 ? in.isConstant() : in.isInteger())
        return parseImmediate();
    if (in.isIdentifier() && registerOrMemory)
        return parseRegisterOrReference();
    if (in.isString() && number == 1) {
        Operand operand{OperandType::String, in.getString(), 0};
        in.advance();
        return operand;
    }
    if (number == 1)
        throwDefaultError();
    throw Error(number == 2 ? "Invalid source operand" : "Too many operands");
}

// Types and registers of the operands, the string of a data line, and the
// one immediate or reference value of the line.
void Parser::recordOperand(int number, const Operand& operand)
{
    uint32_t* types[] = {&info.type1, &info.type2, &info.type3, &info.type4};
    int* registers[] = {&info.register1, &info.register2, &info.register3, &info.register4};
    *types[number - 1] = operand.type;
    int& reg = *registers[number - 1];
    if (isRegisterType(operand.type)) {
        reg = operand.value;
    } else if (operand.type == OperandType::Memory) {
        reg = 0;
    } else if (operand.type == OperandType::String) {
        record.reference = operand.text;
        record.hasReference = true;
    } else if (operand.type != OperandType::Void) {
        // A name used as an operand arrives here as Imm32 with value 0, so it takes the line's one
        // immediate: "x, 5" fails as two immediates, while "[x], 5" passes this check.
        recordValue(operand);
    }
}

Operand Parser::parseImmediate()
{
    char sign = 0;
    if (in.isPunctuator()) {
        sign = in.getPunctuator();
        in.advance();
        bool fits = sign == '~' ? in.isInteger() : in.isConstant();
        if (!fits)
            throw Error("Unexpected token following '%c'", sign);
    }
    // Negation is done on unsigned values because that wraps where signed negation would overflow:
    // 5 gives 0xFFFFFFFB, which is -5, and 0x80000000 stays itself.
    int32_t value;
    if (in.isReal())
        value = floatBits(sign == '-' ? -in.getReal() : in.getReal());
    else if (sign == '-')
        value = static_cast<int32_t>(0u - static_cast<uint32_t>(in.getInteger()));
    else if (sign == '~')
        value = ~in.getInteger();
    else
        value = in.getInteger();
    in.advance();
    return Operand{immediateType(value), "", value};
}

Operand Parser::parseRegisterOrReference()
{
    const char* name = in.getString();
    const Register* reg = findRegister(name, in.getNameHash());
    Operand operand;
    if (reg && reg->type != 0) {
        operand = Operand{reg->type, "", reg->number};
    } else {
        setReference(name);
        operand = Operand{OperandType::Imm32, "", 0};
        operand.reference = true;
    }
    in.advance();
    return operand;
}

Operand Parser::parseMemoryReference()
{
    record.displacement = 0;
    for (;;) {
        // The check runs before the step, so the token read below is never a line end and another
        // token always follows it for next.
        if (in.peek(1)->isEndOfLine())
            throw Error("Unexpected end of line in memory reference");
        // For "[eax+ecx*4-8]" the steps give base eax, index ecx, scale 4 and displacement -8.
        // Each token is judged by its two neighbours, which stay valid because advance frees
        // nothing.
        const Token& prev = *in.currentToken();
        in.advance();
        const Token& cur = *in.currentToken();
        const Token& next = *in.peek(1);
        if (cur.isIdentifier()) {
            memoryIdentifier(prev, cur, next);
        } else if (cur.isPunctuator()) {
            if (cur.getPunctuator() == ']') {
                in.advance();
                return Operand{OperandType::Memory, "", 0};
            }
            memoryPunctuator(prev, cur, next);
        } else if (cur.isInteger()) {
            memoryInteger(prev, cur, next);
        } else {
            throw Error("Unexpected token in memory reference '%s'", cur.getString());
        }
    }
}

void Parser::memoryIdentifier(const Token& prev, const Token& cur, const Token& next)
{
    const Register* reg = findRegister(cur.getString(), static_cast<const Identifier&>(cur).hash());
    if (!reg || reg->type == 0) {
        setReference(cur.getString());
        record.referenceInMemory = true;
        return;
    }
    // A star on either side makes the register an index, so "ecx*4" and "4*ecx" read alike; the
    // factor itself is stored by memoryInteger.
    if (prev.isPunctuator('*') || next.isPunctuator('*')) {
        if (info.index >= 0)
            throw Error("Memory reference can't have multiple index registers");
        info.index = reg->number;
        return;
    }
    // A negative base or index means not set. The first plain register becomes the base and a
    // second one the index with scale 1, so "[eax+ecx]" gives base 0 and index 1.
    if (info.base < 0) {
        info.base = reg->number;
        return;
    }
    if (info.index >= 0)
        throw Error("Memory reference can't have multiple index registers");
    if (info.scale != 0)
        throw Error("Memory reference can't have multiple scale factors");
    info.index = reg->number;
    info.scale = 1;
}

void Parser::memoryPunctuator(const Token& prev, const Token& cur, const Token& next)
{
    // Only the neighbours of an operator are checked here and nothing is stored; the effect of '*'
    // and '-' is applied when the identifier or integer beside them is read.
    bool prevTerm = prev.isInteger() || prev.isIdentifier();
    bool nextTerm = next.isInteger() || next.isIdentifier();
    switch (cur.getPunctuator()) {
    case '*':
        if ((prev.isInteger() && next.isIdentifier()) || (prev.isIdentifier() && next.isInteger()))
            return;
        throw Error("Syntax error '*' in memory reference");
    case '+':
        if (prevTerm && nextTerm)
            return;
        throw Error("Syntax error '+' in memory reference");
    case '-':
        // A minus may open the brackets but needs an integer after it, so registers and names
        // cannot be subtracted.
        if ((prevTerm || prev.isPunctuator('[')) && next.isInteger())
            return;
        throw Error("Syntax error '-' in memory reference");
    default:
        throw Error("Unexpected punctuator in memory reference '%c'", cur.getPunctuator());
    }
}

void Parser::memoryInteger(const Token& prev, const Token& cur, const Token& next)
{
    int value = cur.getInteger();
    if (prev.isPunctuator('*') || next.isPunctuator('*')) {
        if (value != 1 && value != 2 && value != 4 && value != 8)
            throw Error("Invalid scale in memory reference");
        if (info.scale != 0)
            throw Error("Memory reference can't have multiple scale factors");
        info.scale = value;
        return;
    }
    // Unsigned arithmetic wraps instead of overflowing. "[eax+8-12]" goes from 0 to 8 and then to
    // -4.
    uint32_t displacement = static_cast<uint32_t>(record.displacement);
    if (prev.isPunctuator('-'))
        displacement -= static_cast<uint32_t>(value);
    else
        displacement += static_cast<uint32_t>(value);
    record.displacement = static_cast<int32_t>(displacement);
}

void Parser::setReference(const char* name)
{
    if (record.hasReference)
        throw Error("Instruction can't have multiple references");
    record.reference = name;
    record.hasReference = true;
}

// An immediate that happens to equal the record's not-set mark must still
// count as set, so presence is tracked apart from the value.
void Parser::recordValue(const Operand& operand)
{
    if (hasImmediate)
        throw Error("Instruction can't have multiple immediate operands");
    hasImmediate = true;
    record.immediate = operand.value;
}

void Parser::narrow(int operand, const Operand& written)
{
    // A number (not a reference) outside the signed byte range.
    bool wideNumber = isImmediateType(written.type) && !written.reference &&
                      (written.value < -128 || written.value > 127);
    for (Instruction* candidate = candidates; candidate; candidate = candidate->next) {
        if (!candidate->match)
            continue;
        // A signedByte row takes only -128 to 127 in an immediate position: 200 is Imm8 by its
        // bits but still rules out such a row, so that a later one can match.
        uint32_t row = operandOf(*candidate, operand);
        if (!accepts(written.type, row))
            candidate->match = false;
        else if (wideNumber && candidate->signedByte && isImmediateType(row))
            candidate->match = false;
    }
}

// Whether a VEX row of the mnemonic has an operand at this position whose
// type shares bits with `types`. Rows already ruled out count as well: what
// a line may hold depends on its mnemonic alone, and a wrong register there
// is an operand mismatch.
bool Parser::vexRowsTake(int operand, uint32_t types) const
{
    // Only the first row's masks are read, so they must speak for the whole list, and candidates
    // must already be set.
    uint32_t taken = operand == 3 ? candidates->vexOperands3 : candidates->vexOperands4;
    return (taken & types) != 0;
}

Instruction* Parser::chosen() const
{
    for (Instruction* candidate = candidates; candidate; candidate = candidate->next) {
        if (candidate->match)
            return candidate;
    }
    return nullptr;
}

}  // namespace Corvid
