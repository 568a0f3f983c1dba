// Differential check of the assembler against binutils objdump: every table row, assembled in
// representative forms, must decode at the right length to the instruction that was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "corvid/Assembler.h"
#include "corvid/InstructionSet.h"
#include "corvid/VexEncoder.h"

namespace {

using Corvid::InstructionRow;

// Folds ASCII letters only, so the result doesn't depend on the locale. The parameter is a copy,
// which leaves the caller's string as it was.
std::string lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Splits at any character of separators. Runs of separators give no empty words, so "reg32, imm8"
// split at " ," gives just "reg32" and "imm8", and an empty text gives an empty list.
std::vector<std::string> splitWords(const std::string& text, const char* separators)
{
    std::vector<std::string> words;
    std::string word;
    // One extra separator is appended so that the last word is flushed inside the loop; without
    // it, text ending in a word would lose that word.
    for (char c : text + separators[0]) {
        if (std::strchr(separators, c)) {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

// Memory operands written in the source, with the address they must decode to.
struct Address {
    const char* text;
    std::string base;
    std::string index;
    // Zero goes with an empty index. sameMemory reads zero beside a named index as a scale of 1.
    int scale;
    int32_t displacement;
};

// ExpectedOperand keeps pointers into this array, so it must outlive all cases. Position matters
// too: memoryVariants drops the size word of odd entries in VEX rows, and the first entry stands
// in for a memory-only operand while the other operands vary. [ebp] and [esp] are here because x86
// can't encode them as a plain base: EBP needs a displacement byte and ESP a SIB byte.
const Address addresses[] = {
    {"[0x12345678]", "", "", 0, 0x12345678},  // no base
    {"[esi]", "esi", "", 0, 0},
    {"[ebp]", "ebp", "", 0, 0},
    {"[esp]", "esp", "", 0, 0},
    {"[edi + 0x12]", "edi", "", 0, 0x12},
    {"[ebx - 8]", "ebx", "", 0, -8},
    {"[ecx + 0x12345]", "ecx", "", 0, 0x12345},
    {"[esi + ecx * 4]", "esi", "ecx", 4, 0},
    {"[ebp + ebx * 2 + 0x100]", "ebp", "ebx", 2, 0x100},
    {"[esp + 0x10]", "esp", "", 0, 0x10},
    {"[eax * 8 + 0x40]", "", "eax", 8, 0x40},
    {"[edx + esp]", "esp", "edx", 1, 0},  // ESP written as index becomes the base
    {"[esp * 1 + 8]", "esp", "", 0, 8},   // unscaled ESP index alone: the base
    {"[esp * 1 + 0x400]", "esp", "", 0, 0x400},
};

// Brace initialisers below fill kind, text, value and address by position, so the order of these
// members matters. Which of the last three is meaningful depends on kind.
struct ExpectedOperand {
    enum Kind { Register, Immediate, Target, Memory } kind;
    std::string text;    // register as objdump names it; memory size word ("" for any size)
    uint32_t value = 0;  // immediate, or the displacement of a branch target
    // Set for Memory operands only, where sameMemory dereferences it without a check.
    const Address* address = nullptr;
};

// One source line with what objdump should print for it. makeCase fills the expectation; the test
// adds bytes and offset once the line has been assembled.
struct Case {
    std::string source;
    std::string mnemonic;
    std::vector<ExpectedOperand> operands;
    // When this is not empty, matches compares the whole text with it and ignores mnemonic and
    // operands.
    std::string literal;  // the whole decoded text, where objdump spells it out
    // Lets a two-operand instruction match with its operands swapped, as for XCHG, where the order
    // has no effect on the result.
    bool eitherOrder = false;
    std::vector<uint8_t> bytes;
    // Where the bytes start in the buffer given to objdump. Branch targets are printed as absolute
    // addresses, so they can't be checked without it.
    uint32_t offset = 0;
};

// Pairs the spelling of one operand in the source with what it must decode to, so the two can't
// drift apart when variants are combined.
struct Variant {
    std::string text;
    ExpectedOperand expected;
};

// Keyed by the type names used in the table's operand strings. Two registers per class are enough
// to tell operand positions apart: for two reg32 operands the cases are edx,edx then edi,edx then
// edx,edi, so swapped fields show up. The first name is the default while another operand varies.
const std::map<std::string, std::vector<std::string>> registers = {
    {"reg8", {"dl", "bh"}},
    {"reg16", {"dx", "si"}},
    {"reg32", {"edx", "edi"}},
    {"mmreg", {"mm1", "mm6"}},
    {"xmmreg", {"xmm2", "xmm7"}},
    {"ymmreg", {"ymm2", "ymm7"}},
    {"fpureg", {"st1", "st6"}},
    {"AL", {"al"}},
    {"AX", {"ax"}},
    {"EAX", {"eax"}},
    {"CL", {"cl"}},
    {"CX", {"cx"}},
    {"ECX", {"ecx"}},
    {"DX", {"dx"}},
    {"ST0", {"st0"}},
};

// Register-or-memory types: the register class they admit and the size word
// of their memory form.
const std::map<std::string, std::pair<std::string, std::string>> combined = {
    {"r/m8", {"reg8", "BYTE"}},     {"r/m16", {"reg16", "WORD"}},      {"r/m32", {"reg32", "DWORD"}},
    {"r/m64", {"mmreg", "QWORD"}},  {"r/m128", {"xmmreg", "XMMWORD"}}, {"xmm32", {"xmmreg", "DWORD"}},
    {"xmm64", {"xmmreg", "QWORD"}}, {"r/m256", {"ymmreg", "YMMWORD"}}, {"xmm16", {"xmmreg", "WORD"}},
};

// An empty size means that objdump's size word is not compared, and that the source is written
// with "ptr" unless the row has a size word of its own.
const std::map<std::string, std::string> memorySizes = {
    {"mem", ""},        {"mem8", "BYTE"},      {"mem16", "WORD"},     {"mem32", "DWORD"},
    {"mem64", "QWORD"}, {"mem128", "XMMWORD"}, {"mem256", "YMMWORD"},
};

// Words that may stand before the first operand type in a row. rowForm takes such a word out of
// the type list, so that list positions match operand positions.
const std::set<std::string> sizeWords = {"NEAR", "BYTE", "WORD", "DWORD", "QWORD"};

// Translates a source register name to objdump's: st1 becomes "st(1)", while the implied top of
// stack, type ST0, becomes plain "st". The type is tested first because "st0" would otherwise turn
// into "st(0)".
std::string objdumpRegister(const std::string& name, const std::string& type)
{
    if (type == "ST0")
        return "st";
    if (name.size() == 3 && name[0] == 's' && name[1] == 't')
        return std::string("st(") + name[2] + ")";
    return name;
}

// The parsed form of a table row, shared by the functions that write operands and by makeCase.
// shortBranch implies relative.
struct RowForm {
    std::string specifier;  // the row's size word, "" when none
    std::vector<std::string> types;
    bool relative = false;
    bool shortBranch = false;
    bool vex = false;
};

// The VEX rows name three registers of one class, each in a field of its
// own (reg, vvvv, r/m), so each position runs through all eight, starting
// where no other position starts: a register put in the wrong field shows.
std::vector<std::string> vexRegisters(const std::string& type, std::size_t position)
{
    // reg32 takes its names from the array below; another type must be in this map, or at()
    // throws. registerVariants lets only these three types through.
    static const std::map<std::string, std::string> stems = {{"xmmreg", "xmm"}, {"ymmreg", "ymm"}};
    static const char* const general[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 8; ++i) {
        // The step of 3 separates the starting points: position 0 starts at register 0, position 1
        // at 3 and position 2 at 6. The default line of a three-operand XMM row therefore names
        // xmm0, xmm3 and xmm6, and the modulo wraps each sequence round to cover all eight.
        std::size_t number = (i + 3 * position) % 8;
        names.push_back(type == "reg32" ? general[number] : stems.at(type) + std::to_string(number));
    }
    return names;
}

std::vector<Variant> registerVariants(const std::string& type, const RowForm& form, std::size_t position)
{
    // Outside VEX rows, and for other register types, the short list in registers is used. An
    // unknown type would make at() throw, so callers pass only keys of that map or classes named
    // in combined.
    bool allEight = form.vex && (type == "xmmreg" || type == "ymmreg" || type == "reg32");
    std::vector<Variant> result;
    for (const std::string& name : allEight ? vexRegisters(type, position) : registers.at(type))
        result.push_back({name, {ExpectedOperand::Register, objdumpRegister(name, type)}});
    return result;
}

// VEX rows are told apart by their registers, so their memory operands are
// written with the size word and without it in turn.
std::vector<Variant> memoryVariants(const std::string& sizeWord, const std::string& written, const RowForm& form)
{
    std::vector<Variant> result;
    for (const Address& address : addresses) {
        // The expected size stays set even when the source omits the size word, so the decoded
        // width is still checked for bare operands.
        ExpectedOperand expected{ExpectedOperand::Memory, sizeWord};
        expected.address = &address;
        // The entry's index in addresses decides: even entries keep the size word and odd ones
        // lose it. Entry 0 keeps it, so the default line of a memory operand is explicit about its
        // size.
        bool bare = form.vex && (&address - addresses) % 2 == 1;
        result.push_back({(bare ? "" : written) + address.text, expected});
    }
    return result;
}

// Turns the row's strings into a RowForm. For example, operands "BYTE imm8" would give the
// specifier "BYTE" and the single type "imm8".
RowForm rowForm(const InstructionRow& row)
{
    RowForm form;
    form.types = splitWords(row.operands, " ,");
    if (!form.types.empty() && sizeWords.count(form.types[0])) {
        form.specifier = form.types[0];
        form.types.erase(form.types.begin());
    }
    std::string encoding = row.encoding;
    form.shortBranch = encoding.find("-b") != std::string::npos;
    // Either marker in the encoding template makes the row's immediate a branch displacement; "-b"
    // also limits it to values that fit in a signed byte.
    form.relative = form.shortBranch || encoding.find("-i") != std::string::npos;
    form.vex = Corvid::isVexTemplate(row.encoding);
    return form;
}

// The written forms of one operand type. A memory operand carries the size
// word that selects the row: the row's own, else its type's, else PTR, which
// keeps only the rows of untyped memory.
std::vector<Variant> variants(const std::string& type, const RowForm& form, std::size_t position)
{
    // The row's size word is put before memory operands and numbers, but not before registers.
    std::string written = form.specifier.empty() ? "" : lower(form.specifier) + " ";
    if (registers.count(type))
        return registerVariants(type, form, position);
    if (combined.count(type)) {
        const auto& [registerClass, size] = combined.at(type);
        // Registers come before memory, so the default form of a combined type is a register. A
        // plain r/m32 therefore yields 2 registers and 14 addresses, 16 variants in all.
        std::vector<Variant> result = registerVariants(registerClass, form, position);
        for (Variant& memory : memoryVariants(size, written.empty() ? lower(size) + " " : written, form))
            result.push_back(memory);
        return result;
    }
    if (memorySizes.count(type)) {
        const std::string& size = memorySizes.at(type);
        std::string word = !written.empty() ? written : size.empty() ? "ptr " : lower(size) + " ";
        return memoryVariants(size, word, form);
    }
    // The byte values stay at or below 0x7F so that sign extension leaves them unchanged; larger
    // ones are tested in ImmediatesKeepTheirValue. The wider values have a different value in each
    // byte, so lost or reordered bytes change the decoded number. For a relative row the type name
    // is not consulted. A type that matches nothing leaves the list empty, and casesOf then
    // produces no case for the row.
    std::vector<uint32_t> values;
    if (form.relative)
        values = form.shortBranch ? std::vector<uint32_t>{0x12, 0x7F} : std::vector<uint32_t>{0x1234};
    else if (type == "1")
        values = {1};
    else if (type == "imm8")
        values = {0x12, 0x7F};
    else if (type == "imm16")
        values = {0x1234};
    else if (type == "imm32" || type == "imm")
        values = {0x12345678};
    std::vector<Variant> result;
    for (uint32_t value : values) {
        std::ostringstream text;
        text << written << "0x" << std::hex << value;
        // The same number is checked in two ways: as an immediate it is printed as written, as a
        // branch it is printed as the address it leads to.
        ExpectedOperand::Kind kind = form.relative ? ExpectedOperand::Target : ExpectedOperand::Immediate;
        result.push_back({text.str(), {kind, "", value}});
    }
    return result;
}

// Alias spellings: objdump prints one name per condition code and a few
// mnemonics under another name.
std::string conditionAlias(const std::string& condition)
{
    static const std::map<std::string, std::string> aliases = {
        {"c", "b"},   {"nea", "b"}, {"nb", "ae"}, {"nc", "ae"}, {"z", "e"},   {"nz", "ne"}, {"na", "be"},
        {"nbe", "a"}, {"pe", "p"},  {"po", "np"}, {"nge", "l"}, {"nl", "ge"}, {"ng", "le"}, {"nle", "g"}};
    // Codes not in the map are already in objdump's spelling and pass through unchanged.
    auto found = aliases.find(condition);
    return found == aliases.end() ? condition : found->second;
}

// Whole-name aliases are tried first, then the condition suffix of the three families is
// translated: "cmovnbe" becomes "cmova" and "setz" becomes "sete". Anything else is returned as it
// is.
std::string objdumpMnemonic(const std::string& mnemonic)
{
    static const std::map<std::string, std::string> aliases = {
        {"sal", "shl"},      {"int03", "int3"},       {"wait", "fwait"},   {"retn", "ret"},
        {"pushad", "pusha"}, {"popad", "popa"},       {"pushfd", "pushf"}, {"popfd", "popf"},
        {"iretd", "iret"},   {"pmulhrwa", "pmulhrw"}, {"loopz", "loope"},  {"loopnz", "loopne"}};
    auto found = aliases.find(mnemonic);
    if (found != aliases.end())
        return found->second;
    // The prefix is cut off by its length and the rest looked up as a condition, so a suffix that
    // is no known alias leaves the mnemonic whole.
    for (const char* family : {"cmov", "set", "j"}) {
        std::size_t length = std::strlen(family);
        if (mnemonic.compare(0, length, family) == 0 && mnemonic != "jmp" && mnemonic != "jcxz" && mnemonic != "jecxz")
            return family + conditionAlias(mnemonic.substr(length));
    }
    return mnemonic;
}

// String instructions are printed with their implicit operands.
std::string stringLiteral(const std::string& mnemonic)
{
    // A repeat prefix is part of the row's mnemonic, so the string instruction itself is the last
    // word. The mnemonic must hold at least one word for back() to be valid.
    std::vector<std::string> words = splitWords(mnemonic, " ");
    std::string base = words.back();
    // The shortest names handled here have four letters, such as "insb". An empty result tells
    // makeCase that the mnemonic gets no literal text.
    if (base.size() < 4)
        return "";
    static const std::map<char, std::pair<std::string, std::string>> sizes = {
        {'b', {"BYTE", "al"}}, {'w', {"WORD", "ax"}}, {'d', {"DWORD", "eax"}}};
    auto size = sizes.find(base.back());
    if (size == sizes.end())
        return "";
    // The last letter gives the operand size and the rest the operation: "cmpsb" splits into
    // "cmps" and BYTE. For that stem the text becomes "cmps BYTE PTR ds:[esi],BYTE PTR es:[edi]",
    // source first, unlike MOVS.
    std::string stem = base.substr(0, base.size() - 1);
    std::string destination = size->second.first + " PTR es:[edi]";
    std::string source = size->second.first + " PTR ds:[esi]";
    std::string accumulator = size->second.second;
    std::string text;
    if (stem == "movs")
        text = "movs " + destination + "," + source;
    else if (stem == "cmps")
        text = "cmps " + source + "," + destination;
    else if (stem == "scas")
        text = "scas " + accumulator + "," + destination;
    else if (stem == "lods")
        text = "lods " + accumulator + "," + source;
    else if (stem == "stos")
        text = "stos " + destination + "," + accumulator;
    else if (stem == "ins")
        text = "ins " + destination + ",dx";
    else if (stem == "outs")
        text = "outs dx," + source;
    else
        return "";
    if (words.size() == 1)
        return text;
    bool compares = stem == "cmps" || stem == "scas";
    // The repeat-while-equal prefix shares its byte with plain REP, and objdump chooses the name
    // by the instruction: "repz" for compares and scans, "rep" for the rest. The not-equal prefix
    // has a byte of its own and is printed as "repnz".
    std::string prefix = words[0] == "repne" || words[0] == "repnz" ? "repnz" : compares ? "repz" : "rep";
    return prefix + " " + text;
}

// x87 forms whose implicit ST0 objdump prints, or omits.
void applyX87Spelling(const std::string& mnemonic, std::vector<ExpectedOperand>& operands)
{
    static const std::set<std::string> stFirst = {"fadd",    "fmul",   "fsub",    "fsubr",   "fdiv",     "fdivr",
                                                  "fcomi",   "fcomip", "fucomi",  "fucomip", "fcmovb",   "fcmove",
                                                  "fcmovbe", "fcmovu", "fcmovnb", "fcmovne", "fcmovnbe", "fcmovnu"};
    static const std::set<std::string> popping = {"faddp", "fmulp", "fsubp", "fsubrp", "fdivp", "fdivrp"};
    static const std::set<std::string> stImplicit = {"fcom", "fcomp", "fucom", "fucomp", "fxch"};
    ExpectedOperand st{ExpectedOperand::Register, "st"};
    ExpectedOperand st1{ExpectedOperand::Register, "st(1)"};
    // Plain "st" fails this test, because the text must start with "st(". Memory operands fail it
    // too, so "fadd" with a memory operand keeps its single operand.
    bool oneRegister = operands.size() == 1 && operands[0].kind == ExpectedOperand::Register &&
                       operands[0].text.compare(0, 3, "st(") == 0;
    // Adds what the source left out, on the side where objdump prints it: "fadd st1" becomes
    // st,st(1) while "faddp st1" becomes st(1),st. Without operands, the popping forms get both
    // registers and FXCH gets st(1).
    if (stFirst.count(mnemonic) && oneRegister)
        operands.insert(operands.begin(), st);
    else if (popping.count(mnemonic) && oneRegister)
        operands.push_back(st);
    else if (popping.count(mnemonic) && operands.empty())
        operands = {st1, st};
    else if (mnemonic == "fxch" && operands.empty())
        operands = {st1};
    // The opposite case: these instructions are printed with the other register alone, so a
    // written ST0 is taken out of a two-operand form.
    if (stImplicit.count(mnemonic) && operands.size() == 2) {
        for (std::size_t i = 0; i < operands.size(); ++i)
            if (operands[i].text == "st") {
                operands.erase(operands.begin() + static_cast<long>(i));
                // The erase shifts the remaining elements, and just one operand may go, so the
                // loop ends here.
                break;
            }
    }
}

// Builds the source line from the chosen variants, then rewrites the expectation step by step
// until it has objdump's spelling. Later steps test c.mnemonic after aliasing, so a new special
// case must use objdump's name there, not the table's.
Case makeCase(const InstructionRow& row, const RowForm& form, const std::vector<Variant>& chosen)
{
    Case c;
    std::string mnemonic = lower(row.mnemonic);
    c.source = mnemonic;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        c.source += (i == 0 ? " " : ", ") + chosen[i].text;
        c.operands.push_back(chosen[i].expected);
    }
    // Limited to lines without operands because names such as "movsd" and "cmpsd" also belong to
    // SSE instructions, which do take operands.
    if (chosen.empty())
        c.literal = stringLiteral(mnemonic);
    if (mnemonic == "xlatb")
        c.literal = "xlat BYTE PTR ds:[ebx]";
    // objdump prints these old coprocessor instructions with a remark in brackets. The remark
    // would be split into words and taken for operands, so the whole text is compared instead.
    static const std::map<std::string, std::string> untranslated = {{"fndisi", "fndisi(8087 only)"},
                                                                    {"fneni", "fneni(8087 only)"},
                                                                    {"fsetpm", "fnsetpm(287 only)"},
                                                                    {"fdisi", "fdisi(8087 only)"},
                                                                    {"feni", "feni(8087 only)"}};
    if (untranslated.count(mnemonic))
        c.literal = untranslated.at(mnemonic);
    c.mnemonic = objdumpMnemonic(mnemonic);
    std::string encoding = row.encoding;
    // True unless all four low bits of processor are set. It is used below to decide whether a
    // LOOP row expects the addr16 prefix.
    bool sixteenBit = (row.processor & 0xF) != 0xF;
    // In 32-bit code a push of a 16-bit immediate carries an operand-size prefix, which objdump
    // shows in the mnemonic. The size word is already gone from types, so rows with and without
    // one both match.
    if (c.mnemonic == "push" && form.types == std::vector<std::string>{"imm16"})
        c.mnemonic = "pushw";
    if (c.mnemonic.compare(0, 4, "loop") == 0) {
        if (form.types.size() == 2 && encoding.compare(0, 2, "pa") == 0 && sixteenBit)
            c.mnemonic = "addr16 " + c.mnemonic;
        c.operands.resize(1);  // the count register is implicit
    }
    // Without an operand these instructions still encode their number base as a byte, ten, and
    // objdump prints it.
    if ((c.mnemonic == "aad" || c.mnemonic == "aam") && c.operands.empty())
        c.operands.push_back({ExpectedOperand::Immediate, "", 0xA});
    // The two-operand form with an immediate is encoded as the three-operand one with the register
    // used twice, so "imul edx, 0x12" must decode as edx,edx,0x12.
    if (c.mnemonic == "imul" && form.types.size() == 2 && form.types[1].compare(0, 3, "imm") == 0)
        c.operands.insert(c.operands.begin() + 1, c.operands[0]);
    if (c.mnemonic == "xchg" || c.mnemonic == "lock xchg")
        c.eitherOrder = true;
    // The x87 rewriting depends on this processor bit as well as on the mnemonic; a row without it
    // keeps its operands as written.
    if (row.processor & 0x80)
        applyX87Spelling(c.mnemonic, c.operands);
    // The MMX low unpacks read only 32 bits of memory, and objdump says so.
    if (c.mnemonic.compare(0, 7, "punpckl") == 0 && !c.operands.empty() &&
        c.operands[0].text.compare(0, 2, "mm") == 0 && c.operands[1].kind == ExpectedOperand::Memory)
        c.operands[1].text = "DWORD";
    return c;
}

// Representative instructions of a row: every variant of each operand in
// turn, the other operands at their first variant.
std::vector<Case> casesOf(const InstructionRow& row)
{
    // Combining all variants of all operands would multiply the cases; varying one operand at a
    // time adds them. Operands r/m32,reg32 have 16 and 2 variants, which gives 1 + 15 + 1 = 17
    // cases instead of 32.
    RowForm form = rowForm(row);
    std::vector<std::vector<Variant>> choices;
    for (std::size_t position = 0; position < form.types.size(); ++position)
        choices.push_back(variants(form.types[position], form, position));
    std::vector<Case> cases;
    std::vector<Variant> first;
    for (const auto& choice : choices) {
        // One operand without variants makes the row unwritable here, so no case is returned at
        // all.
        if (choice.empty())
            return cases;
        first.push_back(choice[0]);
    }
    // A row without operands ends here with a single case, the bare mnemonic.
    cases.push_back(makeCase(row, form, first));
    // Starts at variant 1 because variant 0 of each operand is already in the case above.
    for (std::size_t position = 0; position < choices.size(); ++position)
        for (std::size_t i = 1; i < choices[position].size(); ++i) {
            std::vector<Variant> chosen = first;
            chosen[position] = choices[position][i];
            cases.push_back(makeCase(row, form, chosen));
        }
    return cases;
}

// Rows that cannot be written as source: directives (data, not code), a
// register as third operand outside the VEX rows (the parser accepts only an
// immediate there) and the Cyrix extensions, which objdump does not know
// (checked by bytes below).
bool writable(const InstructionRow& row)
{
    if (row.processor == 0 || (row.processor & 0x4000))
        return false;
    RowForm form = rowForm(row);
    // The size test comes before the access to types[2], which exists only with three or more
    // operands.
    return form.vex || form.types.size() < 3 || form.types[2].compare(0, 3, "imm") == 0;
}

// Assembles one line; an empty result with a reason when it does not assemble.
std::vector<uint8_t> assemble(const std::string& line, std::string& failure)
{
    // The text is declared before the assembler and so outlives it; the assembler receives a
    // pointer into this string.
    std::string text = line + "\n";
    Corvid::Assembler assembler(Corvid::Assembler::ClearText{text.c_str(), text.size()});
    if (assembler.hasFailed()) {
        failure = "does not assemble (see ShaderLog.txt)";
        return {};
    }
    try {
        // Called for the link errors it throws, which are turned into a failure reason; its result
        // is not used. It comes before the listing is read, so bytes are returned only for a line
        // that also links.
        assembler.entryPoint(nullptr);
    } catch (const Corvid::Error& error) {
        failure = std::string("link error: ") + error.getMessage();
        return {};
    }
    // The source is one line, so the first listing entry with bytes holds the whole instruction.
    for (const Corvid::ListingLine& listed : assembler.listing())
        if (!listed.bytes.empty())
            return listed.bytes;
    failure = "assembles to no bytes";
    return {};
}

// The row the parser chose for the line just assembled: the first candidate
// of the mnemonic whose match flag survived the narrowing.
const InstructionRow* chosenRow(const Corvid::Instruction* first)
{
    // Reads match flags held in the shared instruction chain, not in the assembler object, so it
    // must run before another line with this mnemonic is assembled. Returns null when no candidate
    // is left.
    for (const Corvid::Instruction* candidate = first; candidate; candidate = candidate->next)
        if (candidate->match)
            return candidate->row;
    return nullptr;
}

// Whether the row `chosen` comes no later than `own` in the mnemonic's chain.
bool notAfter(const Corvid::Instruction* first, const InstructionRow* chosen, const InstructionRow* own)
{
    for (const Corvid::Instruction* candidate = first; candidate; candidate = candidate->next) {
        // Tested before own, so a row that takes its own line counts as not after itself. A row
        // that isn't found before own gives false, which the test reports as a failure.
        if (candidate->row == chosen)
            return true;
        if (candidate->row == own)
            return false;
    }
    return false;
}

struct Decoded {
    uint32_t length;
    std::string text;
};

// Runs objdump over the bytes and returns the instructions by offset.
std::map<uint32_t, Decoded> disassemble(const std::vector<uint8_t>& code)
{
    const char* path = "objdump-check.bin";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before objdump opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
    // The input is raw bytes without headers, so the format and the 32-bit mode must be given.
    // Offsets then start at 0 and equal positions in code.
    std::string command = std::string("objdump -D -b binary -m i386 -M intel ") + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::map<uint32_t, Decoded> decoded;
    // An empty map stands for failure; callers assert that they got something.
    if (!pipe)
        return decoded;
    char buffer[512];
    std::vector<std::pair<uint32_t, std::string>> starts;
    while (fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // An instruction line has three tab-separated fields: the offset with a colon, the bytes,
        // and the text. Long instructions continue on lines that have no text field.
        std::vector<std::string> fields = splitWords(line, "\t");
        if (fields.size() < 3 || fields[0].empty() || fields[0].back() != ':')
            continue;  // headers, and byte-only continuation lines
        char* end = nullptr;
        uint32_t offset = static_cast<uint32_t>(std::strtoul(fields[0].c_str(), &end, 16));
        // The number must run right up to the colon, which rejects headings that merely end in
        // one.
        if (*end != ':')
            continue;
        std::string text;
        for (std::size_t i = 2; i < fields.size(); ++i)
            text += fields[i];
        starts.push_back({offset, text});
    }
    pclose(pipe);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // Length is the distance to the next instruction rather than a count of printed bytes, so
        // continuation lines need no parsing. Starts at 0 and 5 give a length of 5; the last
        // instruction reaches to the end of the code.
        uint32_t next = i + 1 < starts.size() ? starts[i + 1].first : static_cast<uint32_t>(code.size());
        decoded[starts[i].first] = {next - starts[i].first, starts[i].second};
    }
    return decoded;
}

// Makes objdump's padded columns comparable with plain text: leading, repeated and trailing spaces
// go, and so does a trailing remark that starts with " #". Spaces are reduced first, so cutting at
// that point leaves none behind.
std::string collapseSpaces(const std::string& text)
{
    std::string result;
    for (char c : text) {
        if (c == ' ' && (result.empty() || result.back() == ' '))
            continue;
        result += c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    std::size_t comment = result.find(" #");
    return comment == std::string::npos ? result : result.substr(0, comment);
}

bool parseNumber(const std::string& text, int64_t& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // Base 0 accepts both hexadecimal with 0x and decimal. The 64-bit result holds 0xffffffff
    // without overflow, and callers narrow it to 32 bits. Text left over after the number, or a
    // register name, makes the function return false.
    value = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

// Takes objdump's operand apart into size, base, index, scale and displacement and compares each
// with the table entry. "DWORD PTR [ebp+ebx*2+0x100]" gives DWORD, ebp, ebx, 2 and 256.
bool sameMemory(const std::string& actual, const ExpectedOperand& expected)
{
    std::string rest = actual;
    std::string size;
    std::size_t ptr = rest.find(" PTR ");
    if (ptr != std::string::npos) {
        size = rest.substr(0, ptr);
        rest = rest.substr(ptr + 5);
    }
    if (!expected.text.empty() && size != expected.text)
        return false;
    // The default segment is printed before an address without registers, as in "ds:0x12345678";
    // without this step that number would not parse.
    if (rest.compare(0, 3, "ds:") == 0)
        rest = rest.substr(3);
    std::string base, index;
    int scale = 0;
    int64_t displacement = 0;
    if (rest.front() == '[') {
        if (rest.back() != ']')
            return false;
        std::string inner = rest.substr(1, rest.size() - 2);
        std::size_t start = 0;
        while (start < inner.size()) {
            // The sign belongs to the term that follows it: "[ebx-0x8]" yields base ebx, then -1
            // times 8, so the displacement is -8.
            int sign = 1;
            if (inner[start] == '+' || inner[start] == '-') {
                sign = inner[start] == '-' ? -1 : 1;
                ++start;
            }
            std::size_t end = inner.find_first_of("+-", start);
            std::string term = inner.substr(start, end == std::string::npos ? end : end - start);
            start = end == std::string::npos ? inner.size() : end;
            int64_t number;
            // A term with a star is the index. It is tested first because the text after the
            // register is the scale, not a displacement.
            std::size_t star = term.find('*');
            if (star != std::string::npos) {
                index = term.substr(0, star);
                scale = std::atoi(term.c_str() + star + 1);
            } else if (parseNumber(term, number)) {
                displacement += sign * number;
            } else if (base.empty()) {
                base = term;
            } else {
                // A second register without a star has no role left, since objdump writes an index
                // with its scale even when that is 1.
                return false;
            }
        }
    } else if (!parseNumber(rest, displacement)) {
        return false;
    }
    // "eiz" is objdump's name for the absence of an index in a SIB byte. It is treated as no
    // index, so longer encodings of the same address still match.
    if (index == "eiz") {
        index.clear();
        scale = 0;
    }
    const Address& want = *expected.address;
    int wantScale = want.index.empty() ? 0 : want.scale == 0 ? 1 : want.scale;
    // Narrowing to 32 bits makes a displacement printed as 0xfffffff8 equal to -8.
    if (static_cast<int32_t>(displacement) != want.displacement || scale != wantScale)
        return false;
    // With scale 1 the sum is the same whichever register is the base, so the pair is compared as
    // a set. With any other scale the roles are fixed.
    if (scale == 1 && !want.base.empty())
        return std::set<std::string>{base, index} == std::set<std::string>{want.base, want.index};
    return base == want.base && index == want.index;
}

bool sameOperand(const std::string& actual, const ExpectedOperand& expected, const Case& c, uint32_t length)
{
    int64_t number;
    switch (expected.kind) {
    case ExpectedOperand::Register:
        return actual == expected.text;
    case ExpectedOperand::Immediate:
        // Compared as 32-bit unsigned values, so a negative number and its two's complement
        // spelling count as equal.
        return parseNumber(actual, number) && static_cast<uint32_t>(number) == expected.value;
    case ExpectedOperand::Target:
        // A branch displacement counts from the end of the instruction. At offset 0x20 with length
        // 2, a written 0x12 must be shown as 0x34; the unsigned sum wraps just as the address
        // does.
        return parseNumber(actual, number) && static_cast<uint32_t>(number) == c.offset + length + expected.value;
    case ExpectedOperand::Memory:
        return sameMemory(actual, expected);
    }
    return false;
}

// Splits at commas outside brackets and parentheses, keeping the inner text and the spaces of
// "DWORD PTR [esi]" intact. Empty text gives no operands, which is what an instruction without any
// needs.
std::vector<std::string> splitOperands(const std::string& text)
{
    std::vector<std::string> operands;
    std::string current;
    int depth = 0;
    for (char c : text) {
        if (c == '[' || c == '(')
            ++depth;
        if (c == ']' || c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            operands.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        operands.push_back(current);
    return operands;
}

bool matches(const Case& c, const Decoded& decoded)
{
    std::string text = collapseSpaces(decoded.text);
    if (!c.literal.empty())
        return text == c.literal;
    std::vector<std::string> words = splitWords(text, " ");
    static const std::set<std::string> prefixes = {"lock", "rep", "repz", "repnz", "addr16"};
    std::size_t used = 0;
    std::string mnemonic;
    while (used < words.size()) {
        mnemonic += (mnemonic.empty() ? "" : " ") + words[used];
        // The word is consumed even when it ends the loop, so used then points at the first
        // operand word. "lock xchg eax,ecx" gives the mnemonic "lock xchg" and leaves "eax,ecx".
        if (!prefixes.count(words[used++]))
            break;
    }
    if (mnemonic != c.mnemonic)
        return false;
    std::string rest;
    // Joins the words with spaces again, because the size word and PTR are separate words but
    // belong to one operand.
    for (std::size_t i = used; i < words.size(); ++i)
        rest += (rest.empty() ? "" : " ") + words[i];
    std::vector<std::string> operands = splitOperands(rest);
    // Checked before the loop below, which indexes both lists with the same counter.
    if (operands.size() != c.operands.size())
        return false;
    bool inOrder = true;
    for (std::size_t i = 0; i < operands.size(); ++i)
        inOrder = inOrder && sameOperand(operands[i], c.operands[i], c, decoded.length);
    if (inOrder || !c.eitherOrder || operands.size() != 2)
        return inOrder;
    return sameOperand(operands[0], c.operands[1], c, decoded.length) &&
           sameOperand(operands[1], c.operands[0], c, decoded.length);
}

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::string text;
    // Room for two digits, the space and the terminating zero. Each byte leaves a space behind it,
    // also the last one, and the expected strings in the Cyrix test are written that way.
    char digits[4];
    for (uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X ", byte);
        text += digits;
    }
    return text;
}

// Each test works in a directory of its own: the shader log and the decoder's
// input file must not be shared with tests that run beside it.
class ObjdumpCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        saved = buffer;
        std::string directory = std::string("objdump-check-") +
                                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The result is not checked because the directory may remain from an earlier run; if it
        // can't be used, chdir below fails the test.
        mkdir(directory.c_str(), 0755);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        // The instruction table must be set up before a test looks up a mnemonic or assembles a
        // line.
        Corvid::initialiseInstructionSet();
    }
    // Going back matters because directory names are relative: the next test in this process would
    // otherwise create its directory inside this one.
    void TearDown() override { EXPECT_EQ(chdir(saved.c_str()), 0); }

private:
    std::string saved;
};

// Works in two passes: first all cases are assembled into one buffer, then a single objdump run
// decodes it and each case is looked up by its offset. This avoids starting a process for each of
// the many lines. Failures are collected instead of stopping the test, so one run reports on the
// whole table.
TEST_F(ObjdumpCheck, EveryRowDecodesToWhatWasWritten)
{
    std::vector<Case> cases;
    std::vector<std::string> failures;
    std::vector<uint8_t> code;
    int rowsChecked = 0;
    std::set<const InstructionRow*> chosenRows;
    for (int i = 0; i < Corvid::instructionTableSize; ++i) {
        const InstructionRow& row = Corvid::instructionTable[i];
        if (!writable(row))
            continue;
        ++rowsChecked;
        // The head of the chain of candidates for this mnemonic; the parser's match flags are read
        // from it after each assembly.
        const Corvid::Instruction* first = Corvid::instructionSet().lookup(row.mnemonic);
        for (Case& c : casesOf(row)) {
            std::string failure;
            c.bytes = assemble(c.source, failure);
            if (c.bytes.empty()) {
                failures.push_back(c.source + ": " + failure);
                // Without bytes there is nothing to decode, so the case stays out of the second
                // pass.
                continue;
            }
            // A row must accept its own operands: only an earlier candidate
            // may take the line instead. The shift rows with the constant 1
            // are the exception: a written 1 is an 8-bit immediate.
            const InstructionRow* chosen = chosenRow(first);
            chosenRows.insert(chosen);
            bool constantOne = std::strstr(row.operands, ",1") != nullptr;
            if (!constantOne && !notAfter(first, chosen, &row))
                failures.push_back(c.source + ": taken by the later row '" + (chosen ? chosen->operands : "(none)") +
                                   "', not '" + row.operands + "'");
            // Taken before the bytes are appended, so it is the address at which objdump must
            // start this instruction.
            c.offset = static_cast<uint32_t>(code.size());
            code.insert(code.end(), c.bytes.begin(), c.bytes.end());
            // Sixteen NOPs let the decoder find its way back after a wrong length.
            code.insert(code.end(), 16, 0x90);
            cases.push_back(c);
        }
    }
    std::map<uint32_t, Decoded> decoded = disassemble(code);
    ASSERT_FALSE(decoded.empty()) << "objdump produced nothing";
    for (const Case& c : cases) {
        auto found = decoded.find(c.offset);
        std::string where = c.source + "  [" + hex(c.bytes) + "]";
        if (found == decoded.end())
            failures.push_back(where + ": no instruction starts here");
        else if (found->second.length != c.bytes.size())
            failures.push_back(where + ": objdump reads " + std::to_string(found->second.length) + " bytes as '" +
                               found->second.text + "'");
        else if (!matches(c, found->second))
            failures.push_back(where + ": objdump reads '" + collapseSpaces(found->second.text) + "'");
    }
    std::string report;
    // At most 300 failures are printed, while the message below still gives the full number.
    for (std::size_t i = 0; i < failures.size() && i < 300; ++i)
        report += failures[i] + "\n";
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << cases.size() << " cases from " << rowsChecked
                                  << " rows fail:\n"
                                  << report;
    // Guards against an empty success: if the table shrank or writable rejected too much, there
    // would be few failures to see.
    EXPECT_GT(rowsChecked, 1200);
    // For whoever edits the table: the rows that earlier candidates shadow.
    if (std::getenv("OBJDUMP_CHECK_LIST_UNCHOSEN")) {
        for (int i = 0; i < Corvid::instructionTableSize; ++i) {
            const InstructionRow& row = Corvid::instructionTable[i];
            if (writable(row) && !chosenRows.count(&row))
                std::printf("never chosen: %s %s -> %s\n", row.mnemonic, row.operands, row.encoding);
        }
    }
}

// Opcodes 83, 6A and 6B sign-extend their immediate byte, and a one-byte
// branch displacement is signed, so an immediate of 0x80 to 0xFF must not be
// encoded through them; a number too large for a one-byte branch displacement
// must not be cut to its low byte.
TEST_F(ObjdumpCheck, ImmediatesKeepTheirValue)
{
    // Each line is decoded alone, so it starts at offset 0. Through opcode 83 the first case would
    // read back as 0xffffffc8. The near JMP is 5 bytes long, so 0xc8 leads to 0xcd; the near JE is
    // 6 bytes long, so 0x90 leads to 0x96.
    const std::pair<const char*, const char*> cases[] = {
        {"add ecx, 0xc8", "add ecx,0xc8"},
        {"sub edx, 0x80", "sub edx,0x80"},
        {"cmp dx, 0x80", "cmp dx,0x80"},
        {"and esi, 0xff", "and esi,0xff"},
        {"xor di, 0x90", "xor di,0x90"},
        {"adc ebx, 0xa0", "adc ebx,0xa0"},
        // The next candidate of PUSH after the sign-extended byte is the 16-bit immediate.
        {"push 0x80", "pushw 0x80"},
        {"imul eax, ebx, 0x90", "imul eax,ebx,0x90"},
        // A number is the branch displacement itself; at offset 0 the target
        // is the instruction's length plus the number.
        {"jmp 0xc8", "jmp 0xcd"},
        {"je 0x90", "je 0x96"},
    };
    for (const auto& [source, text] : cases) {
        std::string failure;
        std::vector<uint8_t> bytes = assemble(source, failure);
        ASSERT_FALSE(bytes.empty()) << source << ": " << failure;
        std::map<uint32_t, Decoded> decoded = disassemble(bytes);
        // Also prevents decoded[0] below from silently inserting an empty entry.
        ASSERT_TRUE(decoded.count(0)) << source;
        EXPECT_EQ(decoded[0].length, bytes.size()) << source;
        EXPECT_EQ(collapseSpaces(decoded[0].text), text) << source << "  [" << hex(bytes) << "]";
    }
    // LOOP has no form with a wider displacement, so these lines must be refused. A refused line
    // returns no bytes, and hex turns that into an empty string.
    for (const char* source : {"loop 0x1234", "loope 0x1234, ecx", "loopne 0x300, cx"}) {
        std::string failure;
        EXPECT_EQ(hex(assemble(source, failure)), "") << source;
    }
}

// objdump does not know the Cyrix extensions: their bytes are checked directly.
TEST_F(ObjdumpCheck, CyrixExtensionsHaveTheirBytes)
{
    // The [ebp] case shows the address form in use: 5C selects mm3, a SIB byte and a one-byte
    // displacement; 25 means base EBP without index; 00 is the displacement. In the last memory
    // case, 4E after 0C means base ESI plus ECX times 2.
    const std::pair<const char*, const char*> cases[] = {
        {"paddsiw mm1, mm2", "0F 51 CA "},
        {"paddsiw mm1, [esi]", "0F 51 0E "},
        {"paveb mm1, mm2", "0F 50 CA "},
        {"pmagw mm3, [ebp]", "0F 52 5C 25 00 "},
        {"pmulhrwc mm1, mm2", "0F 59 CA "},
        {"pmulhriw mm0, mm7", "0F 5D C7 "},
        {"psubsiw mm1, mm2", "0F 55 CA "},
        {"pdistib mm1, [esi]", "0F 54 0E "},
        {"pmachriw mm1, [esi + 8]", "0F 5E 4E 08 "},
        {"pmvzb mm1, [esi]", "0F 58 0E "},
        {"pmvnzb mm2, [eax]", "0F 5A 10 "},
        {"pmvlzb mm1, [esi]", "0F 5B 0E "},
        {"pmvgezb mm1, [esi + ecx * 2]", "0F 5C 0C 4E "},
        {"smint", "0F 38 "},
        {"smintold", "0F 7E "},
    };
    for (const auto& [source, bytes] : cases) {
        std::string failure;
        // On a refused line the bytes are empty and the comparison fails, so the reason is added
        // to the message.
        EXPECT_EQ(hex(assemble(source, failure)), bytes) << source << " " << failure;
    }
}

}  // namespace
