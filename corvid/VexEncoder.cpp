// Reading a VEX template and encoding a line by it, in 32-bit mode.
#include "corvid/VexEncoder.h"

#include <cstdlib>
#include <cstring>

#include "corvid/Error.h"
#include "corvid/ModRMEncoder.h"

namespace Corvid {

namespace {

// The fields a VEX template names, in the order it names them.
struct VexTemplate {
    int length = 0;       // VEX.L: 0 for 128-bit (and scalar) forms, 1 for 256-bit
    int pp = 0;           // implied prefix: 0 none, 1 66, 2 F3, 3 F2
    int map = 1;          // VEX.mmmmm: 1 0F, 2 0F 38, 3 0F 3A
    int w = 0;            // VEX.W; an ignored W is encoded as 0
    int vvvvOperand = 0;  // the operand (1-based) whose register goes in VEX.vvvv; 0 none
    uint8_t opcode = 0;
    bool hasModRM = false;
    int digit = -1;                    // the /digit in ModR/M.reg; -1 for /r
    bool immediateByte = false;        // ib
    bool registerInImmediate = false;  // is: operand 4's register in bits 7:4 of an immediate byte
};

class TemplateTokens {
public:
    explicit TemplateTokens(const char* text) : at(text) {}

    bool atEnd() const { return *at == '\0'; }

    // Consumes the next token when it is `token`.
    bool take(const char* token)
    {
        if (at[0] != token[0] || at[1] != token[1] || (at[2] != ' ' && at[2] != '\0'))
            return false;
        advance();
        return true;
    }

    // Consumes the next token when it is two upper-case hex digits.
    bool takeHexByte(uint8_t& byte)
    {
        if (!isHexDigit(at[0]) || !isHexDigit(at[1]) || (at[2] != ' ' && at[2] != '\0'))
            return false;
        char digits[3] = {at[0], at[1], '\0'};
        byte = static_cast<uint8_t>(std::strtoul(digits, nullptr, 16));
        advance();
        return true;
    }

    // Consumes "/0".."/7".
    bool takeDigit(int& digit)
    {
        if (at[0] != '/' || at[1] < '0' || at[1] > '7' || (at[2] != ' ' && at[2] != '\0'))
            return false;
        digit = at[1] - '0';
        advance();
        return true;
    }

private:
    static bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

    void advance() { at += at[2] == ' ' ? 3 : 2; }

    const char* at;
};

VexTemplate readTemplate(const char* text)
{
    TemplateTokens tokens(text);
    VexTemplate vex;
    if (tokens.take("L1"))
        vex.length = 1;
    else if (!tokens.take("L0"))
        throwDefaultError();
    if (tokens.take("66"))
        vex.pp = 1;
    else if (tokens.take("F3"))
        vex.pp = 2;
    else if (tokens.take("F2"))
        vex.pp = 3;
    if (!tokens.take("0F"))
        throwDefaultError();
    vex.map = tokens.take("38") ? 2 : tokens.take("3A") ? 3 : 1;
    if (tokens.take("W1"))
        vex.w = 1;
    else if (!tokens.take("W0") && !tokens.take("WI"))
        throwDefaultError();
    if (tokens.take("v1"))
        vex.vvvvOperand = 1;
    else if (tokens.take("v2"))
        vex.vvvvOperand = 2;
    if (!tokens.takeHexByte(vex.opcode))
        throwDefaultError();
    vex.hasModRM = tokens.take("/r") || tokens.takeDigit(vex.digit);
    vex.immediateByte = tokens.take("ib");
    vex.registerInImmediate = !vex.immediateByte && tokens.take("is");
    if (!tokens.atEnd())
        throwDefaultError();
    return vex;
}

// Which written operand fills which field. The r/m operand is the one whose
// row type admits memory, else the last register operand left over by vvvv
// and the immediate; ModR/M.reg (for /r) takes the first register left over.
class OperandRoles {
public:
    OperandRoles(const VexTemplate& vex, const Instruction& row)
    {
        const uint32_t types[4] = {row.operand1, row.operand2, row.operand3, row.operand4};
        for (int i = 0; i < 4; ++i) {
            if ((types[i] & OperandType::Memory) != 0 && rm < 0)
                rm = i;
            unassigned[i] = isRegisterType(types[i]) && i + 1 != vex.vvvvOperand &&
                            !(vex.registerInImmediate && i == 3);
        }
        for (int i = 3; rm < 0 && i >= 0; --i)
            if (unassigned[i])
                rm = i;
        for (int i = 0; i < 4 && reg < 0; ++i)
            if (unassigned[i] && i != rm)
                reg = i;
    }

    int rm = -1;   // 0-based operand, -1 none
    int reg = -1;  // 0-based operand, -1 none

private:
    bool unassigned[4] = {};
};

class VexLine {
public:
    VexLine(Encoding& record, const OperandInfo& info, const Instruction& row)
        : record(record), info(info), vex(readTemplate(row.row->encoding)), roles(vex, row)
    {
    }

    void encode()
    {
        prefix();
        record.opcode = vex.opcode;
        record.present |= Encoding::OpcodePresent;
        if (vex.hasModRM)
            modRM();
        if (vex.immediateByte)
            record.sizes |= Encoding::Immediate8;
        if (vex.registerInImmediate) {
            record.sizes |= Encoding::Immediate8;
            record.immediate = registerOf(3) << 4;
        }
    }

private:
    // The two-byte form can say neither W1 nor a map other than 0F. R, X and
    // B are stored inverted and are always 1 in 32-bit mode, as is the top
    // bit of the inverted vvvv: the two-byte form's first bit being 1 is
    // what tells it from LDS there.
    void prefix()
    {
        int vvvv = vex.vvvvOperand ? registerOf(vex.vvvvOperand - 1) : 0;
        uint8_t last = static_cast<uint8_t>((vex.w << 7) | ((~vvvv & 0xF) << 3) | (vex.length << 2) | vex.pp);
        if (vex.map == 1 && vex.w == 0) {
            addPrefix(0xC5);
            addPrefix(static_cast<uint8_t>(0x80 | last));
        } else {
            addPrefix(0xC4);
            addPrefix(static_cast<uint8_t>(0xE0 | vex.map));
            addPrefix(last);
        }
    }

    void addPrefix(uint8_t byte)
    {
        int slot = record.prefixCount();
        record.prefix[slot] = byte;
        record.present |= static_cast<uint8_t>(1 << slot);
    }

    void modRM()
    {
        if (roles.rm < 0 || (vex.digit < 0 && roles.reg < 0))
            throwDefaultError();
        ModRMEncoder address(record, info);
        int reg = vex.digit >= 0 ? vex.digit : registerOf(roles.reg);
        if (isRegisterType(typeOf(roles.rm)))
            address.complete(3, reg, registerOf(roles.rm));
        else
            address.complete(address.memoryMod(), reg, address.memoryRM());
    }

    uint32_t typeOf(int operand) const
    {
        const uint32_t types[4] = {info.type1, info.type2, info.type3, info.type4};
        return types[operand];
    }

    int registerOf(int operand) const
    {
        const int registers[4] = {info.register1, info.register2, info.register3, info.register4};
        if (!isRegisterType(typeOf(operand)))
            throwDefaultError();
        return registers[operand];
    }

    Encoding& record;
    const OperandInfo& info;
    VexTemplate vex;
    OperandRoles roles;
};

}  // namespace

bool isVexTemplate(const char* encoding) { return encoding[0] == 'L' && (encoding[1] == '0' || encoding[1] == '1'); }

void encodeVex(Encoding& record, const OperandInfo& info, const Instruction& row)
{
    VexLine(record, info, row).encode();
}

}  // namespace Corvid
