// Template interpretation, one small handler per template token.
#include "corvid/Encoder.h"

#include <cstdlib>
#include <cstring>

#include "corvid/Error.h"
#include "corvid/ModRMEncoder.h"
#include "corvid/VexEncoder.h"

namespace Corvid {

namespace {

// Rows that name one fixed register as operand 1 take "+r" from operand 2.
bool isFixedRegister(uint32_t type)
{
    using namespace OperandType;
    switch (type) {
    case AL:
    case CL:
    case AX:
    case CX:
    case DX:
    case EAX:
    case ECX:
    case ST0:
        return true;
    default:
        return false;
    }
}

// 0F and D8 to DF introduce a second opcode byte; literal() moves them to the escape field once
// another byte follows.
bool isEscape(uint8_t byte) { return byte == 0x0F || (byte >= 0xD8 && byte <= 0xDF); }

// These bytes are taken as prefixes by literal() only when 0F comes directly after them.
bool isMandatoryPrefix(uint8_t byte) { return byte == 0x66 || byte == 0xF2 || byte == 0xF3; }

// Walks a row's template from left to right and fills the record as it goes. The record's present
// and sizes bits are the only state between tokens, so the order of tokens in a template matters.
class TemplateEncoder {
public:
    TemplateEncoder(Encoding& record, const OperandInfo& info, const Instruction& row)
        : record(record), info(info), row(row)
    {
    }

    void run(const char* encoding)
    {
        const char* token = encoding;
        for (;;) {
            // Testing the first character before the second keeps the read inside the string. An
            // empty template, a lone character and a trailing space all end here.
            if (token[0] == '\0' || token[1] == '\0')
                throwDefaultError();
            apply(token);
            if (token[2] == '\0')
                return;
            if (token[2] != ' ')
                throwDefaultError();
            token += 3;
        }
    }

private:
    void apply(const char* token)
    {
        char a = token[0], b = token[1];
        // p1 stores F1, the value of DataMarker, so in slot 0 it makes isData() true and the
        // record is emitted as data, not as an instruction.
        if (a == 'p' && b >= '0' && b <= '3')
            addPrefix(static_cast<uint8_t>(0xF0 + (b - '0')));
        else if (a == 'p' && b == 'o')
            sizePrefix(0x66);
        else if (a == 'p' && b == 'a')
            sizePrefix(0x67);
        else if (a == 'i' && b == 'b')
            immediate(Encoding::Immediate8, false);
        else if (a == 'i' && b == 'w')
            immediate(Encoding::Immediate16, false);
        else if (a == 'i' && b == 'd')
            immediate(Encoding::Immediate32, false);
        else if (a == '-' && b == 'b')
            immediate(Encoding::Immediate8, true);
        else if (a == '-' && b == 'i')
            immediate(Encoding::Immediate32, true);
        else if (a == '+' && b == 'r')
            addRegister();
        else if (a == '/' && b >= '0' && b <= '7')
            modRM(b - '0');
        else if (a == '/' && b == 'r')
            modRM(registerField());
        else
            literal(token);
    }

    void addPrefix(uint8_t byte)
    {
        // The count of set bits serves as the next free slot, which holds as long as slots fill
        // from 0 without gaps: with bits 0 and 1 set, the next prefix goes to slot 2.
        int slot = record.prefixCount();
        if (slot == 4)
            throw Error("Too many prefixes in opcode");
        record.prefix[slot] = byte;
        record.present |= static_cast<uint8_t>(1 << slot);
    }

    // The level bits double as the operand-size marker: 32-bit forms carry
    // all four low bits.
    void sizePrefix(uint8_t byte)
    {
        if ((row.processor & 0xF) != 0xF)
            addPrefix(byte);
    }

    void immediate(uint8_t sizeBits, bool relative)
    {
        // Each immediate size includes the Immediate8 bit, so this one test refuses a second
        // immediate of any width, including one after trailingByte().
        if (record.sizes & Encoding::Immediate8)
            throwDefaultError();
        record.sizes |= sizeBits;
        if (relative)
            record.relative = 1;
    }

    // The newest byte waits in opcode until the next one shows its role. For 66 0F 58, 66 is
    // stored first, 0F turns it into a prefix, and 58 moves 0F to escape and stays as the opcode.
    void literal(const char* token)
    {
        char digits[3] = {token[0], token[1], '\0'};
        uint8_t byte = static_cast<uint8_t>(std::strtoul(digits, nullptr, 16));
        bool hasOpcode = record.present & Encoding::OpcodePresent;
        bool hasEscape = record.present & Encoding::EscapePresent;
        if (!hasOpcode) {
            record.opcode = byte;
            record.present |= Encoding::OpcodePresent;
        } else if (!hasEscape && isEscape(record.opcode)) {
            record.escape = record.opcode;
            record.present |= Encoding::EscapePresent;
            record.opcode = byte;
        } else if (!hasEscape && isMandatoryPrefix(record.opcode) && byte == 0x0F) {
            addPrefix(record.opcode);
            record.opcode = byte;
        } else if (record.opcode == 0x9B && !hasEscape) {
            // Escape stays free for the byte that follows: 9B DB E3 ends as prefix 9B, escape DB
            // and opcode E3.
            addPrefix(0x9B);
            record.opcode = byte;
        } else {
            trailingByte(byte);
        }
    }

    // Comparison predicates, 3DNow! suffixes, the 0A of AAD/AAM and the last
    // byte of the fences follow the opcode as one immediate byte.
    void trailingByte(uint8_t byte)
    {
        if (record.sizes & Encoding::Immediate8)
            throwDefaultError();
        // Immediates are emitted last, so this byte lands behind any ModR/M, SIB and displacement
        // bytes.
        record.sizes |= Encoding::Immediate8;
        record.immediate = byte;
    }

    // Adds the register number to the opcode itself, so +r has to follow the last opcode byte: B8
    // with register 3 becomes BB.
    void addRegister()
    {
        if (!(record.present & Encoding::OpcodePresent))
            throwDefaultError();
        int number;
        if (isFixedRegister(row.operand1) && isRegisterType(info.type2))
            number = info.register2;
        else if (isRegisterType(info.type1))
            number = info.register1;
        else if (isRegisterType(info.type2))
            number = info.register2;
        else
            throwDefaultError();
        record.opcode = static_cast<uint8_t>(record.opcode + number);
    }

    // Chooses by the row's operand pattern, not the line's own types, because a line with two
    // registers would fit either direction.
    int registerField() const
    {
        if (isRegisterType(row.operand1) && isRegisterOrMemoryType(row.operand2))
            return info.register1;
        if (isRegisterOrMemoryType(row.operand1) && isRegisterType(row.operand2))
            return info.register2;
        // The two-operand IMUL forms with an immediate multiply the register
        // in place: reg and r/m both name it.
        if (isRegisterType(row.operand1) && isImmediateType(row.operand2))
            return info.register1;
        throwDefaultError();
    }

    void modRM(int reg)
    {
        ModRMEncoder address(record, info);
        // A mod of 3 makes r/m a register number; with a memory operand, mod depends on the
        // address.
        int mod = isRegisterForm() ? 3 : address.memoryMod();
        address.complete(mod, reg, rmField(address));
    }

    bool isRegisterForm() const
    {
        // Void lets one-operand register forms through, while memory in either position makes the
        // result false.
        bool secondFits = isRegisterType(info.type2) || isImmediateType(info.type2) || info.type2 == OperandType::Void;
        return isRegisterType(info.type1) && secondFits;
    }

    int rmField(const ModRMEncoder& address) const
    {
        // Must agree with registerField(): when the first operand supplies reg, the second
        // supplies r/m, and the reverse. IMUL with an immediate takes the first operand for both.
        bool second = isRegisterType(row.operand1) && isRegisterOrMemoryType(row.operand2);
        uint32_t type = second ? info.type2 : info.type1;
        int reg = second ? info.register2 : info.register1;
        if (type == OperandType::Memory)
            return address.memoryRM();
        if (isRegisterType(type))
            return reg;
        throwDefaultError();
    }

    Encoding& record;
    const OperandInfo& info;
    const Instruction& row;
};

// The outer remainder turns a full step into none: for alignment 8, address 13 gives 3 and address
// 16 gives 0. The alignment must not be zero.
uint64_t padding(uint32_t address, uint32_t alignment) { return (alignment - address % alignment) % alignment; }

// With a null destination it only counts, so sizing and writing share the same code and agree on
// the length.
class Emitter {
public:
    Emitter(uint8_t* destination) : out(destination) {}

    void byte(uint8_t value)
    {
        if (out)
            out[count] = value;
        ++count;
    }

    void repeat(uint8_t value, uint64_t n)
    {
        if (out)
            std::memset(out + count, value, static_cast<std::size_t>(n));
        count += n;
    }

    void littleEndian(int32_t value, uint8_t sizeBits)
    {
        // Bit i of sizeBits selects byte i of the value, so bits 0011 write 0x1234 as 34 12.
        for (int i = 0; i < 4; ++i) {
            if (sizeBits & (1 << i))
                byte(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i)));
        }
    }

    uint64_t count = 0;

private:
    uint8_t* out;
};

// In a data record the opcode is a tag that helps choose the layout: text with a closing zero,
// alignment, a repeated filler, or a single value.
void emitData(const Encoding& record, Encoding::Fields fields, uint32_t address, Emitter& out)
{
    uint32_t n = static_cast<uint32_t>(fields.displacement);
    if (record.opcode == 0x00 && record.hasReference) {
        for (char c : record.reference)
            out.byte(static_cast<uint8_t>(c));
        out.byte(0);
    } else if (record.opcode == 0x90 && fields.immediate != 0) {
        // Compared unsigned, so that a negative value is refused as well.
        uint32_t alignment = static_cast<uint32_t>(fields.immediate);
        if (alignment > 256)
            throw Error("ALIGN value too big: %d bytes", fields.immediate);
        // A zero alignment fails the branch condition above, which keeps padding() from dividing
        // by zero.
        out.repeat(0x90, padding(address, alignment));
    } else if ((record.opcode == 1 || record.opcode == 2 || record.opcode == 4) && n != 0) {
        // Here the opcode is the element size and n the element count. With size 4, count 3 and
        // address 6, 2 bytes of padding and 12 of filler give 14.
        if (record.opcode > 1)
            out.repeat(0x90, padding(address, record.opcode));
        // The product needs 64 bits: 4 times 0x40000000 would wrap to 0 in 32.
        out.repeat(0xCC, static_cast<uint64_t>(record.opcode) * n);
    } else {
        int bytes = record.immediateBytes();
        // Single bytes need no alignment; words and doublewords are padded to their own size
        // first.
        if (bytes == 4 || bytes == 2)
            out.repeat(0x90, padding(address, static_cast<uint32_t>(bytes)));
        out.littleEndian(fields.immediate, static_cast<uint8_t>(record.sizes >> 4));
    }
}

// The order of these steps is the instruction's byte layout, and displacementOffset() relies on
// it.
void emitInstruction(const Encoding& record, Encoding::Fields fields, Emitter& out)
{
    for (int slot = 0; slot < 4; ++slot) {
        if (record.present & (1 << slot))
            out.byte(record.prefix[slot]);
    }
    if (record.present & Encoding::EscapePresent)
        out.byte(record.escape);
    if (record.present & Encoding::OpcodePresent)
        out.byte(record.opcode);
    if (record.present & Encoding::ModRMPresent)
        out.byte(record.modRM);
    if (record.present & Encoding::SIBPresent)
        out.byte(record.sib);
    out.littleEndian(fields.displacement, static_cast<uint8_t>(record.sizes & 0x0F));
    out.littleEndian(fields.immediate, static_cast<uint8_t>(record.sizes >> 4));
}

}  // namespace

void encode(Encoding& record, const OperandInfo& info, const Instruction& row)
{
    // VEX rows bypass the template interpreter altogether.
    if (row.vex)
        encodeVex(record, info, row);
    else
        TemplateEncoder(record, info, row).run(row.row->encoding);
}

// Only data records depend on their address (alignment); an instruction is
// its bytes present.
uint64_t sizeAt(const Encoding& record, uint32_t address)
{
    if (record.isData())
        return emit(record, address, nullptr);
    // Each presence bit stands for one emitted byte, so this sum equals what emitInstruction()
    // would count.
    return static_cast<uint64_t>(record.displacementOffset() + record.displacementBytes() + record.immediateBytes());
}

uint64_t emit(const Encoding& record, uint32_t address, uint8_t* destination)
{
    return emit(record, record.fields(), address, destination);
}

uint64_t emit(const Encoding& record, Encoding::Fields fields, uint32_t address, uint8_t* destination)
{
    // The fields come from the caller, so a linker can emit patched values while the record stays
    // const.
    Emitter out(destination);
    if (record.isData())
        emitData(record, fields, address, out);
    else
        emitInstruction(record, fields, out);
    return out.count;
}

}  // namespace Corvid
