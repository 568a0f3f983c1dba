// Tests of the instruction table: its mnemonics, candidate orders, row grammar and operand-size levels.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "corvid/Error.h"
#include "corvid/InstructionSet.h"

namespace {

using Corvid::Instruction;
using Corvid::InstructionRow;

// Cuts the text at each occurrence of the separator and keeps empty items, unlike words() below.
// The candidate lists depend on that: "xmmreg,xmm64; ; xmm64,xmmreg" cut at "; " gives three
// items, and the empty middle one stands for a row without operands. An empty text gives one empty
// item, not an empty list.
std::vector<std::string> splitList(const std::string& text, const std::string& separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        // On the last item end is npos, so the length passed is far larger than what is left;
        // substr cuts it down to the rest of the text.
        items.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return items;
        // Continuing behind the separator is what moves the loop forward. The separator must not
        // be empty: find would then keep returning start and the loop would not end.
        start = end + separator.size();
    }
}

// Breaks operand text into its bare words, treating spaces and commas alike: "DWORD r/m32,imm8"
// becomes DWORD, r/m32 and imm8. Size words and type names end up in one flat list, so a caller
// that counts operands has to remember that a size word counts too.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string word;
    // The added space ends the last word, so no separate flush is needed after the loop.
    for (char c : text + " ") {
        if (c == ' ' || c == ',') {
            // Two delimiters in a row, or one at the start, leave the word empty; skipping it here
            // means the result holds no empty strings.
            if (!word.empty())
                result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return result;
}

// clang-format off
const char* const mnemonics[] = {
    "AAA", "AAS", "AAD", "AAM", "ADC", "LOCK ADC", "ADD", "LOCK ADD", "AND", "LOCK AND", "BOUND",
    "BSF", "BSR", "BSWAP", "BT", "BTC", "BTR", "BTS", "LOCK BTC", "LOCK BTR", "LOCK BTS", "CALL",
    "CBW", "CWD", "CDQ", "CWDE", "CLC", "CLD", "CLI", "CMC", "CMOVO", "CMOVNO", "CMOVB", "CMOVC",
    "CMOVNEA", "CMOVAE", "CMOVNB", "CMOVNC", "CMOVE", "CMOVZ", "CMOVNE", "CMOVNZ", "CMOVBE",
    "CMOVNA", "CMOVA", "CMOVNBE", "CMOVS", "CMOVNS", "CMOVP", "CMOVPE", "CMOVNP", "CMOVPO", "CMOVL",
    "CMOVNGE", "CMOVGE", "CMOVNL", "CMOVLE", "CMOVNG", "CMOVG", "CMOVNLE", "CMP", "CMPSB", "CMPSW",
    "REPE CMPSB", "REPE CMPSW", "REPE CMPSD", "REPNE CMPSB", "REPNE CMPSW", "REPNE CMPSD",
    "REPZ CMPSB", "REPZ CMPSW", "REPZ CMPSD", "REPNZ CMPSB", "REPNZ CMPSW", "REPNZ CMPSD",
    "CMPXCHG", "LOCK CMPXCHG", "CMPXCHG8B", "LOCK CMPXCHG8B", "CPUID", "DAA", "DAS", "DEC",
    "LOCK DEC", "DIV", "FWAIT", "HLT", "IDIV", "IMUL", "IN", "INC", "LOCK INC", "INSB", "INSW",
    "INSD", "REP INSB", "REP INSW", "REP INSD", "INT", "INT3", "INT03", "INTO", "INVD", "INVLPG",
    "IRET", "IRETW", "IRETD", "JCXZ", "JECXZ", "JMP", "JO", "JNO", "JB", "JC", "JNEA", "JAE", "JNB",
    "JNC", "JE", "JZ", "JNE", "JNZ", "JBE", "JNA", "JA", "JNBE", "JS", "JNS", "JP", "JPE", "JNP",
    "JPO", "JL", "JNGE", "JGE", "JNL", "JLE", "JNG", "JG", "JNLE", "LAHF", "LDS", "LES", "LFS",
    "LGS", "LSS", "LEA", "LEAVE", "LODSB", "LODSW", "LODSD", "REP LODSB", "REP LODSW", "REP LODSD",
    "LOOP", "LOOPE", "LOOPZ", "LOOPNE", "LOOPNZ", "MOV", "MOVSB", "MOVSW", "REP MOVSB", "REP MOVSW",
    "REP MOVSD", "MOVSX", "MOVZX", "MUL", "NEG", "LOCK NEG", "NOT", "LOCK NOT", "NOP", "OR",
    "LOCK OR", "OUT", "OUTSB", "OUTSW", "OUTSD", "REP OUTSB", "REP OUTSW", "REP OUTSD", "POP",
    "POPA", "POPAW", "POPAD", "POPF", "POPFW", "POPFD", "PUSH", "PUSHA", "PUSHAD", "PUSHAW",
    "PUSHF", "PUSHFD", "PUSHFW", "RCL", "RCR", "RDMSR", "RDPMC", "RDTSC", "RET", "RETF", "RETN",
    "ROL", "ROR", "RSM", "SAHF", "SAL", "SAR", "SBB", "LOCK SBB", "SCASB", "SCASW", "SCASD",
    "REP SCASB", "REP SCASW", "REP SCASD", "REPE SCASB", "REPE SCASW", "REPE SCASD", "REPNE SCASB",
    "REPNE SCASW", "REPNE SCASD", "REPZ SCASB", "REPZ SCASW", "REPZ SCASD", "REPNZ SCASB",
    "REPNZ SCASW", "REPNZ SCASD", "SETO", "SETNO", "SETB", "SETC", "SETNEA", "SETAE", "SETNB",
    "SETNC", "SETE", "SETZ", "SETNE", "SETNZ", "SETBE", "SETNA", "SETA", "SETNBE", "SETS", "SETNS",
    "SETP", "SETPE", "SETNP", "SETPO", "SETL", "SETNGE", "SETGE", "SETNL", "SETLE", "SETNG", "SETG",
    "SETNLE", "SHL", "SHR", "SHLD", "SHRD", "STC", "STD", "STI", "STOSB", "STOSW", "STOSD",
    "REP STOSB", "REP STOSW", "REP STOSD", "SUB", "LOCK SUB", "SYSENTER", "TEST", "UD2", "WAIT",
    "WBINVD", "WRMSR", "XADD", "LOCK XADD", "XCHG", "LOCK XCHG", "XLATB", "XOR", "LOCK XOR",
    "F2XM1", "FABS", "FADD", "FADDP", "FCHS", "FCLEX", "FNCLEX", "FCMOVB", "FCMOVBE", "FCMOVE",
    "FCMOVNB", "FCMOVNBE", "FCMOVNE", "FCMOVNU", "FCMOVU", "FCOM", "FCOMP", "FCOMPP", "FCOMI",
    "FCOMIP", "FCOS", "FDECSTP", "FDISI", "FNDISI", "FENI", "FNENI", "FDIV", "FDIVR", "FDIVP",
    "FDIVRP", "FFREE", "FIADD", "FICOM", "FICOMP", "FIDIV", "FIDIVR", "FILD", "FIST", "FISTP",
    "FIMUL", "FINCSTP", "FINIT", "FNINIT", "FISUB", "FISUBR", "FLD", "FLD1", "FLDL2E", "FLDL2T",
    "FLDLG2", "FLDLN2", "FLDPI", "FLDZ", "FLDCW", "FLDENV", "FMUL", "FMULP", "FNOP", "FPATAN",
    "FPTAN", "FPREM", "FPREM1", "FRNDINT", "FSAVE", "FNSAVE", "FRSTOR", "FSCALE", "FSETPM", "FSIN",
    "FSINCOS", "FSQRT", "FST", "FSTP", "FSTCW", "FNSTCW", "FSTENV", "FNSTENV", "FSTSW", "FNSTSW",
    "FSUB", "FSUBR", "FSUBP", "FSUBRP", "FTST", "FUCOM", "FUCOMP", "FUCOMPP", "FUCOMI", "FUCOMIP",
    "FXAM", "FXCH", "FXTRACT", "FYL2X", "FYL2XP1", "EMMS", "MASKMOVQ", "MOVNTQ", "PREFETCHNTA",
    "PREFETCHT0", "PREFETCHT1", "PREFETCHT2", "PSHUFW", "SFENCE", "ADDPS", "ADDSS", "ANDNPS",
    "ANDPS", "CMPPS", "CMPEQPS", "CMPLEPS", "CMPLTPS", "CMPNEQPS", "CMPNLEPS", "CMPNLTPS",
    "CMPORDPS", "CMPUNORDPS", "CMPSS", "CMPEQSS", "CMPLESS", "CMPLTSS", "CMPNEQSS", "CMPNLESS",
    "CMPNLTSS", "CMPORDSS", "CMPUNORDSS", "COMISS", "CVTPI2PS", "CVTPS2PI", "CVTTPS2PI", "CVTSI2SS",
    "CVTSS2SI", "CVTTSS2SI", "DIVPS", "DIVSS", "LDMXCSR", "MAXPS", "MAXSS", "MINPS", "MINSS",
    "MOVAPS", "MOVHLPS", "MOVHPS", "MOVLHPS", "MOVLPS", "MOVMSKPS", "MOVNTPS", "MOVSS", "MOVUPS",
    "MULPS", "MULSS", "ORPS", "RCPPS", "RCPSS", "RSQRTPS", "RSQRTSS", "SHUFPS", "SQRTPS", "SQRTSS",
    "STMXCSR", "SUBPS", "SUBSS", "UCOMISS", "UNPCKHPS", "UNPCKLPS", "XORPS", "ADDPD", "ADDSD",
    "ANDNPD", "ANDPD", "CLFLUSH", "CMPPD", "CMPEQPD", "CMPLTPD", "CMPLEPD", "CMPUNORDPD",
    "CMPNEQPD", "CMPNLTPD", "CMPNLEPD", "CMPORDPD", "CMPSD", "CMPEQSD", "CMPLTSD", "CMPLESD",
    "CMPUNORDSD", "CMPNEQSD", "CMPNLTSD", "CMPNLESD", "CMPORDSD", "COMISD", "CVTDQ2PD", "CVTDQ2PS",
    "CVTPD2DQ", "CVTPD2PI", "CVTPD2PS", "CVTPI2PD", "CVTPS2DQ", "CVTPS2PD", "CVTSD2SI", "CVTSI2SD",
    "CVTSS2SD", "CVTTPD2DQ", "CVTTPD2PI", "CVTTPS2DQ", "CVTTSD2SI", "DIVPD", "DIVSD", "LFENCE",
    "MASKMOVDQU", "MAXPD", "MAXSD", "MFENCE", "MINPD", "MINSD", "MOVAPD", "MOVD", "MOVDQ2Q",
    "MOVDQA", "MOVDQU", "MOVHPD", "MOVLPD", "MOVMSKPD", "MOVNTDQ", "MOVNTI", "MOVNTPD", "MOVQ",
    "MOVQ2DQ", "MOVSD", "MOVUPD", "MULPD", "MULSD", "ORPD", "PACKSSDW", "PACKSSWB", "PACKUSWB",
    "PADDB", "PADDW", "PADDD", "PADDQ", "PADDSB", "PADDSW", "PADDUSB", "PADDUSW", "PAND", "PANDN",
    "PAUSE", "PAVGB", "PAVGW", "PCMPEQB", "PCMPEQW", "PCMPEQD", "PCMPGTB", "PCMPGTW", "PCMPGTD",
    "PEXTRW", "PINSRW", "PMADDWD", "PMAXSW", "PMAXUB", "PMINSW", "PMINUB", "PMOVMSKB", "PMULHUW",
    "PMULHW", "PMULLW", "PMULUDQ", "POR", "PSADBW", "PSHUFD", "PSHUFHW", "PSHUFLW", "PSLLW",
    "PSLLD", "PSLLQ", "PSRAW", "PSRAD", "PSRLW", "PSRLD", "PSRLQ", "PSRLDQ", "PSUBB", "PSUBW",
    "PSUBD", "PSUBQ", "PSUBSB", "PSUBSW", "PSUBUSB", "PSUBUSW", "PUNPCKHBW", "PUNPCKHWD",
    "PUNPCKHDQ", "PUNPCKHQDQ", "PUNPCKLBW", "PUNPCKLWD", "PUNPCKLDQ", "PUNPCKLQDQ", "PXOR",
    "SHUFPD", "SQRTPD", "SQRTSD", "SUBPD", "SUBSD", "UCOMISD", "UNPCKHPD", "UNPCKLPD", "FEMMS",
    "PAVGUSB", "PF2ID", "PFACC", "PFADD", "PFCMPEQ", "PFCMPGE", "PFCMPGT", "PFMAX", "PFMIN",
    "PFMUL", "PFRCP", "PFRCPIT1", "PFRCPIT2", "PFRSQIT1", "PFRSQRT", "PFSUB", "PFSUBR", "PI2FD",
    "PMULHRWA", "PREFETCH", "PREFETCHW", "PF2IW", "PFNACC", "PFPNACC", "PI2FW", "PSWAPD", "PADDSIW",
    "PAVEB", "PDISTIB", "PMACHRIW", "PMAGW", "PMULHRWC", "PMULHRIW", "PMVZB", "PMVNZB", "PMVLZB",
    "PMVGEZB", "PSUBSIW", "SMINT", "SMINTOLD",
    "VMOVDQA", "VMOVDQU", "VMOVAPS", "VMOVUPS", "VMOVD", "VMOVQ", "VMOVHPS", "VMOVLPS", "VPADDW",
    "VPADDD", "VPADDUSB", "VPSUBW", "VPSUBD", "VPMULHUW", "VPMULLW", "VPMADDWD", "VPAND", "VPANDN",
    "VPOR", "VPXOR", "VPAVGB", "VPAVGW", "VPCMPGTW", "VPCMPEQW", "VPCMPEQD", "VPCMPGTD", "VPMINSW",
    "VPMAXSW", "VPMINUB", "VPMAXUB", "VPACKUSWB", "VPACKSSDW", "VPACKSSWB", "VPUNPCKLBW",
    "VPUNPCKHBW", "VPUNPCKLWD", "VPUNPCKHWD", "VPUNPCKLDQ", "VPUNPCKHDQ", "VPUNPCKLQDQ",
    "VPUNPCKHQDQ", "VPSHUFD", "VPSHUFHW", "VPSHUFLW", "VPSHUFB", "VPSRLW", "VPSRAW", "VPSLLW",
    "VPSRLD", "VPSRAD", "VPSLLD", "VPSRLQ", "VPSLLQ", "VPSRLDQ", "VPSLLDQ", "VPEXTRW", "VPINSRW",
    "VPMOVMSKB", "VINSERTI128", "VEXTRACTI128", "VPERMQ", "VPERM2I128", "VPBROADCASTW",
    "VPBROADCASTD", "VPBROADCASTQ", "VPBLENDVB", "VPBLENDD", "VADDPS", "VSUBPS", "VMULPS", "VMINPS",
    "VMAXPS", "VANDPS", "VXORPS", "VRCPPS", "VCVTTPS2DQ", "VCVTDQ2PS", "VSHUFPS", "VZEROUPPER",
    "DB", "DW", "DD", "ALIGN",
};
// clang-format on

TEST(InstructionTable, HasEveryMnemonicAndNoOther)
{
    // The tests that use the shared instruction set call this themselves, so that any of them can
    // run alone or in another order. Run together in one process, they call it more than once.
    Corvid::initialiseInstructionSet();
    // The set drops repeated names, so its size shows whether the list above names a mnemonic
    // twice. Without it a duplicate could hide a missing name, because the loop would still find
    // both entries.
    std::set<std::string> distinct;
    for (const char* mnemonic : mnemonics) {
        distinct.insert(mnemonic);
        EXPECT_NE(Corvid::instructionSet().lookup(mnemonic), nullptr) << mnemonic;
    }
    EXPECT_EQ(distinct.size(), 716u);
    // This is the "no other" half of the test. The 716 distinct names were all looked up above, so
    // if the set holds exactly 716 mnemonics there is no room for one that the list lacks. Adding
    // a mnemonic to the table means adding it to the list and raising both numbers.
    EXPECT_EQ(Corvid::instructionSet().mnemonicCount(), 716);
    // Rows outnumber mnemonics because one mnemonic can have several candidates. Equal totals show
    // that building the set neither dropped nor doubled a table row.
    EXPECT_EQ(Corvid::instructionSet().rowCount(), Corvid::instructionTableSize);
}

// A prefix is part of the mnemonic here: "LOCK ADD" is an entry of its own with its own rows, not
// ADD with something in front of it.
TEST(InstructionTable, PrefixedMnemonicsAreFoundWithoutLetterCase)
{
    Corvid::initialiseInstructionSet();
    Instruction* lockAdd = Corvid::instructionSet().lookup("lock add");
    // The next line dereferences the result, so a failed lookup has to end the test here.
    ASSERT_NE(lockAdd, nullptr);
    // The row keeps the spelling of the table, whatever the spelling of the name that was looked
    // up.
    EXPECT_STREQ(lockAdd->row->mnemonic, "LOCK ADD");
    // A prefix by itself names no row, so a lookup must need the whole name and not be content
    // with a matching beginning.
    EXPECT_EQ(Corvid::instructionSet().lookup("LOCK"), nullptr);
    EXPECT_EQ(Corvid::instructionSet().lookup("REP"), nullptr);
}

// Candidate orders, first candidate first. Where a template follows "->" the
// candidate's template is checked as well.
struct OrderCase {
    // Looked up in the shared set; also shown as the trace when a candidate of this entry fails.
    const char* mnemonic;
    // Items are separated by "; ", each being the operand text of one row, optionally followed by
    // " -> " and the template. Both separators are matched literally, blanks included, and operand
    // text must equal the row's text character for character.
    const char* candidates;
};

// An item without operands needs care with blanks. In "imm16 -> C2 iw;  -> C3" the first blank
// after the semicolon belongs to the separator and the second to the arrow, so the second item
// splits into empty operands and the template "C3". The entries up to DD give templates, those
// from ADC on give operands alone. A mnemonic without an entry does not have its order checked by
// this test, so a reordering of its rows would go unnoticed here.
const OrderCase orders[] = {
    {"MOV", "reg16,imm16 -> po B8 +r iw; reg32,imm32 -> po B8 +r id; r/m8,imm8 -> C6 /0 ib; r/m32,imm32 -> po C7 /0 "
            "id; r/m16,imm16 -> po C7 /0 iw; reg8,imm8 -> B0 +r ib; r/m8,reg8 -> 88 /r; r/m16,reg16 -> po 89 /r; "
            "r/m32,reg32 -> po 89 /r; reg8,r/m8 -> 8A /r; reg16,r/m16 -> po 8B /r; reg32,r/m32 -> po 8B /r"},
    {"ADD", "r/m16,reg16 -> po 01 /r; r/m8,imm8 -> 80 /0 ib; EAX,imm32 -> po 05 id; AX,imm16 -> po 05 iw; AL,imm8 -> "
            "04 ib; reg32,r/m32 -> po 03 /r; reg16,r/m16 -> po 03 /r; reg8,r/m8 -> 02 /r; r/m8,reg8 -> 00 /r; "
            "r/m16,imm16 -> po 81 /0 iw; r/m32,reg32 -> po 01 /r; r/m32,imm8 -> po 83 /0 ib; r/m16,imm8 -> po 83 /0 "
            "ib; r/m32,imm32 -> po 81 /0 id"},
    {"SUB", "r/m16,imm16 -> po 81 /5 iw; reg32,r/m32 -> po 2B /r; r/m16,imm8 -> po 83 /5 ib; r/m32,imm8 -> po 83 /5 "
            "ib; r/m16,reg16 -> po 29 /r; reg8,r/m8 -> 2A /r; r/m8,imm8 -> 80 /5 ib; reg16,r/m16 -> po 2B /r; "
            "r/m8,reg8 -> 28 /r; r/m32,reg32 -> po 29 /r; AL,imm8 -> 2C ib; r/m32,imm32 -> po 81 /5 id; AX,imm16 -> po "
            "2D iw; EAX,imm32 -> po 2D id"},
    {"CMP", "AL,imm8 -> 3C ib; r/m32,imm8 -> po 83 /7 ib; r/m16,reg16 -> po 39 /r; r/m16,imm8 -> po 83 /7 ib; "
            "r/m32,reg32 -> po 39 /r; reg8,r/m8 -> 3A /r; reg16,r/m16 -> po 3B /r; reg32,r/m32 -> po 3B /r; r/m8,imm8 "
            "-> 80 /7 ib; r/m16,imm16 -> po 81 /7 iw; EAX,imm32 -> po 3D id; r/m8,reg8 -> 38 /r; AX,imm16 -> po 3D iw; "
            "r/m32,imm32 -> po 81 /7 id"},
    {"AND",
     "reg16,r/m16 -> po 23 /r; r/m16,reg16 -> po 21 /r; EAX,imm32 -> po 25 id; AX,imm16 -> po 25 iw; AL,imm8 -> 24 ib; "
     "r/m32,imm8 -> po 83 /4 ib; r/m16,imm8 -> po 83 /4 ib; r/m32,imm32 -> po 81 /4 id; r/m16,imm16 -> po 81 /4 iw; "
     "r/m8,imm8 -> 80 /4 ib; reg32,r/m32 -> po 23 /r; r/m32,reg32 -> po 21 /r; reg8,r/m8 -> 22 /r; r/m8,reg8 -> 20 /r"},
    {"OR",
     "r/m8,reg8 -> 08 /r; r/m16,reg16 -> po 09 /r; r/m32,reg32 -> po 09 /r; reg8,r/m8 -> 0A /r; EAX,imm32 -> po 0D id; "
     "r/m32,imm32 -> po 81 /1 id; r/m16,imm16 -> po 81 /1 iw; r/m8,imm8 -> 80 /1 ib; AX,imm16 -> po 0D iw; AL,imm8 -> "
     "0C ib; r/m16,imm8 -> po 83 /1 ib; r/m32,imm8 -> po 83 /1 ib; reg32,r/m32 -> po 0B /r; reg16,r/m16 -> po 0B /r"},
    {"XOR",
     "AX,imm16 -> po 35 iw; EAX,imm32 -> po 35 id; AL,imm8 -> 34 ib; r/m32,imm8 -> po 83 /6 ib; r/m16,imm8 -> po 83 /6 "
     "ib; r/m32,imm32 -> po 81 /6 id; r/m16,imm16 -> po 81 /6 iw; reg32,r/m32 -> po 33 /r; reg16,r/m16 -> po 33 /r; "
     "reg8,r/m8 -> 32 /r; r/m32,reg32 -> po 31 /r; r/m16,reg16 -> po 31 /r; r/m8,reg8 -> 30 /r; r/m8,imm8 -> 80 /6 ib"},
    {"TEST",
     "r/m8,reg8 -> 84 /r; EAX,imm32 -> po A9 id; AX,imm16 -> po A9 iw; AL,imm8 -> A8 ib; r/m32,imm32 -> po F7 /0 id; "
     "r/m16,imm16 -> po F7 /0 iw; r/m8,imm8 -> F6 /0 ib; r/m32,reg32 -> po 85 /r; r/m16,reg16 -> po 85 /r"},
    {"INC",
     "reg32 -> po 40 +r; WORD r/m16 -> po FF /0; BYTE r/m8 -> FE /0; DWORD r/m32 -> po FF /0; reg16 -> po 40 +r"},
    {"DEC",
     "DWORD r/m32 -> po FF /1; BYTE r/m8 -> FE /1; reg32 -> po 48 +r; WORD r/m16 -> po FF /1; reg16 -> po 48 +r"},
    {"PUSH", "DWORD r/m32 -> po FF /6; imm8 -> 6A ib; imm16 -> po 68 iw; reg32 -> po 50 +r; reg16 -> po 50 +r; WORD "
             "r/m16 -> po FF /6; imm32 -> po 68 id"},
    {"POP", "reg32 -> po 58 +r; WORD r/m16 -> po 8F /0; DWORD r/m32 -> po 8F /0; reg16 -> po 58 +r"},
    {"SHL", "DWORD r/m32,1 -> po D1 /4; BYTE r/m8,1 -> D0 /4; BYTE r/m8,imm8 -> C0 /4 ib; WORD r/m16,1 -> po D1 /4; "
            "WORD r/m16,CL -> po D3 /4; WORD r/m16,imm8 -> po C1 /4 ib; DWORD r/m32,CL -> po D3 /4; DWORD r/m32,imm8 "
            "-> po C1 /4 ib; BYTE r/m8,CL -> D2 /4"},
    {"SHR", "WORD r/m16,1 -> po D1 /5; WORD r/m16,CL -> po D3 /5; WORD r/m16,imm8 -> po C1 /5 ib; DWORD r/m32,1 -> po "
            "D1 /5; DWORD r/m32,CL -> po D3 /5; DWORD r/m32,imm8 -> po C1 /5 ib; BYTE r/m8,imm8 -> C0 /5 ib; BYTE "
            "r/m8,CL -> D2 /5; BYTE r/m8,1 -> D0 /5"},
    {"SAR", "r/m8,CL -> D2 /7; r/m8,imm8 -> C0 /7 ib; r/m16,1 -> po D1 /7; r/m16,CL -> po D3 /7; r/m32,imm8 -> po C1 "
            "/7 ib; r/m16,imm8 -> po C1 /7 ib; r/m32,CL -> po D3 /7; r/m32,1 -> po D1 /7; r/m8,1 -> D0 /7"},
    {"IMUL", "reg32,r/m32,imm32 -> po 69 /r id; reg16,r/m16,imm16 -> po 69 /r iw; reg16,r/m16,imm8 -> po 6B /r ib; "
             "reg32,imm32 -> po 69 /r id; reg32,imm8 -> po 6B /r ib; reg16,imm16 -> po 69 /r iw; reg16,imm8 -> po 6B "
             "/r ib; BYTE r/m8 -> F6 /5; WORD r/m16 -> po F7 /5; DWORD r/m32 -> po F7 /5; reg16,r/m16 -> po 0F AF /r; "
             "reg32,r/m32,imm8 -> po 6B /r ib; reg32,r/m32 -> po 0F AF /r"},
    {"LEA", "reg16,mem -> po 8D /r; reg32,mem -> po 8D /r"},
    {"JMP", "WORD r/m16 -> po FF /4; DWORD r/m32 -> po FF /4; mem -> po FF /5; NEAR imm8 -> EB -b; imm -> E9 -i"},
    {"CALL", "DWORD r/m32 -> po FF /2; imm -> E8 -i; WORD r/m16 -> po FF /2"},
    {"RET", "imm16 -> C2 iw;  -> C3"},
    {"JE", "NEAR imm8 -> 74 -b; imm -> 0F 84 -i"},
    {"LOOP", "imm,CX -> pa E2 -b; imm,ECX -> pa E2 -b; imm -> E2 -b"},
    {"MOVD",
     "mmreg,r/m32 -> 0F 6E /r; xmmreg,r/m32 -> 66 0F 6E /r; r/m32,mmreg -> 0F 7E /r; r/m32,xmmreg -> 66 0F 7E /r"},
    {"MOVQ",
     "mmreg,r/m64 -> 0F 6F /r; r/m64,mmreg -> 0F 7F /r; xmm64,xmmreg -> 66 0F D6 /r; xmmreg,xmm64 -> p3 0F 7E /r"},
    {"MOVSS", "xmm32,xmmreg -> p3 0F 11 /r; xmmreg,xmm32 -> p3 0F 10 /r"},
    {"MOVAPS", "r/m128,xmmreg -> 0F 29 /r; xmmreg,r/m128 -> 0F 28 /r"},
    {"FLD", "QWORD mem64 -> DD /0; fpureg -> D9 C0 +r; DWORD mem32 -> D9 /0"},
    {"FSTP", "fpureg -> DD D8 +r; QWORD mem64 -> DD /3; DWORD mem32 -> D9 /3"},
    {"FXCH", "fpureg,ST0 -> D9 C8 +r; ST0,fpureg -> D9 C8 +r;  -> D9 C9; fpureg -> D9 C8 +r"},
    {"DB", "imm8 -> p1 ib;  -> p1 ib; mem -> p1 01; str -> p1 00"},
    {"DW", "imm16 -> p1 iw;  -> p1 iw; mem -> p1 02"},
    {"DD", "mem -> p1 04;  -> p1 id; imm32 -> p1 id"},
    {"ADC", "r/m8,reg8; r/m16,reg16; r/m32,reg32; EAX,imm32; AX,imm16; AL,imm8; reg8,r/m8; reg16,r/m16; reg32,r/m32; "
            "r/m8,imm8; r/m16,imm16; r/m32,imm32; r/m16,imm8; r/m32,imm8"},
    {"BT", "r/m16,imm8; r/m16,reg16; r/m32,imm8; r/m32,reg32"},
    {"BTC", "r/m32,reg32; r/m16,imm8; r/m16,reg16; r/m32,imm8"},
    {"BTR", "r/m16,imm8; r/m32,imm8; r/m16,reg16; r/m32,reg32"},
    {"BTS", "r/m16,reg16; r/m32,reg32; r/m32,imm8; r/m16,imm8"},
    {"DIV", "WORD r/m16; BYTE r/m8; DWORD r/m32"},
    {"FADD", "DWORD mem32; fpureg,ST0; fpureg; ST0,fpureg; QWORD mem64"},
    {"FCOM", "ST0,fpureg; DWORD mem32; QWORD mem64; fpureg"},
    {"FCOMP", "fpureg; DWORD mem32; QWORD mem64; ST0,fpureg"},
    {"FDIV", "QWORD mem64; fpureg; DWORD mem32; fpureg,ST0; ST0,fpureg"},
    {"FDIVR", "ST0,fpureg; DWORD mem32; fpureg,ST0; fpureg; QWORD mem64"},
    {"FIADD", "DWORD mem32; WORD mem16"},
    {"FICOM", "DWORD mem32; WORD mem16"},
    {"FICOMP", "WORD mem16; DWORD mem32"},
    {"FIDIV", "WORD mem16; DWORD mem32"},
    {"FIDIVR", "DWORD mem32; WORD mem16"},
    {"FILD", "DWORD mem32; WORD mem16; QWORD mem64"},
    {"FIMUL", "WORD mem16; DWORD mem32"},
    {"FIST", "WORD mem16; DWORD mem32"},
    {"FISTP", "DWORD mem32; WORD mem16; QWORD mem64"},
    {"FISUB", "DWORD mem32; WORD mem16"},
    {"FISUBR", "WORD mem16; DWORD mem32"},
    {"FMUL", "ST0,fpureg; fpureg,ST0; DWORD mem32; QWORD mem64; fpureg"},
    {"FST", "fpureg; QWORD mem64; DWORD mem32"},
    {"FSUB", "ST0,fpureg; fpureg; QWORD mem64; DWORD mem32; fpureg,ST0"},
    {"FSUBR", "ST0,fpureg; fpureg,ST0; DWORD mem32; QWORD mem64; fpureg"},
    {"IDIV", "WORD r/m16; DWORD r/m32; BYTE r/m8"},
    {"JA", "imm; NEAR imm8"},
    {"JAE", "NEAR imm8; imm"},
    {"JB", "imm; NEAR imm8"},
    {"JBE", "imm; NEAR imm8"},
    {"JC", "imm; NEAR imm8"},
    {"JG", "NEAR imm8; imm"},
    {"JGE", "NEAR imm8; imm"},
    {"JL", "imm; NEAR imm8"},
    {"JLE", "NEAR imm8; imm"},
    {"JNA", "NEAR imm8; imm"},
    {"JNB", "NEAR imm8; imm"},
    {"JNBE", "imm; NEAR imm8"},
    {"JNC", "NEAR imm8; imm"},
    {"JNE", "imm; NEAR imm8"},
    {"JNEA", "NEAR imm8; imm"},
    {"JNG", "imm; NEAR imm8"},
    {"JNGE", "NEAR imm8; imm"},
    {"JNL", "imm; NEAR imm8"},
    {"JNLE", "NEAR imm8; imm"},
    {"JNO", "NEAR imm8; imm"},
    {"JNP", "imm; NEAR imm8"},
    {"JNS", "imm; NEAR imm8"},
    {"JNZ", "NEAR imm8; imm"},
    {"JO", "imm; NEAR imm8"},
    {"JP", "imm; NEAR imm8"},
    {"JPE", "NEAR imm8; imm"},
    {"JPO", "imm; NEAR imm8"},
    {"JS", "NEAR imm8; imm"},
    {"JZ", "NEAR imm8; imm"},
    {"LOCK ADC", "mem16,reg16; mem32,reg32; BYTE mem8,imm8; DWORD mem32,imm32; WORD mem16,imm8; DWORD mem32,imm8; WORD "
                 "mem16,imm16; mem8,reg8"},
    {"LOCK ADD", "WORD mem16,imm8; DWORD mem32,imm32; WORD mem16,imm16; mem32,reg32; BYTE mem8,imm8; mem8,reg8; "
                 "mem16,reg16; DWORD mem32,imm8"},
    {"LOCK AND", "mem8,reg8; mem32,reg32; BYTE mem8,imm8; WORD mem16,imm16; DWORD mem32,imm32; WORD mem16,imm8; DWORD "
                 "mem32,imm8; mem16,reg16"},
    {"LOCK BTC", "mem16,reg16; mem32,reg32; WORD mem16,imm8; DWORD mem32,imm8"},
    {"LOCK BTR", "mem32,reg32; WORD mem16,imm8; DWORD mem32,imm8; mem16,reg16"},
    {"LOCK BTS", "mem32,reg32; mem16,reg16; WORD mem16,imm8; DWORD mem32,imm8"},
    {"LOCK DEC", "WORD mem16; DWORD mem32; BYTE mem8"},
    {"LOCK INC", "WORD mem16; BYTE mem8; DWORD mem32"},
    {"LOCK NEG", "DWORD mem32; WORD mem16; BYTE mem8"},
    {"LOCK NOT", "DWORD mem32; BYTE mem8; WORD mem16"},
    {"LOCK OR", "mem16,reg16; WORD mem16,imm8; DWORD mem32,imm32; WORD mem16,imm16; BYTE mem8,imm8; mem32,reg32; "
                "mem8,reg8; DWORD mem32,imm8"},
    {"LOCK SBB", "BYTE mem8,imm8; DWORD mem32,imm8; DWORD mem32,imm32; mem16,reg16; WORD mem16,imm8; WORD mem16,imm16; "
                 "mem32,reg32; mem8,reg8"},
    {"LOCK SUB", "mem16,reg16; mem32,reg32; BYTE mem8,imm8; WORD mem16,imm16; DWORD mem32,imm32; WORD mem16,imm8; "
                 "DWORD mem32,imm8; mem8,reg8"},
    {"LOCK XOR", "BYTE mem8,imm8; DWORD mem32,imm32; mem32,reg32; mem16,reg16; mem8,reg8; WORD mem16,imm8; WORD "
                 "mem16,imm16; DWORD mem32,imm8"},
    {"MOVAPD", "xmmreg,r/m128; r/m128,xmmreg"},
    {"MOVDQA", "r/m128,xmmreg; xmmreg,r/m128"},
    {"MOVDQU", "r/m128,xmmreg; xmmreg,r/m128"},
    {"MOVSD", "xmmreg,xmm64; ; xmm64,xmmreg"},
    {"MOVSX", "reg32,r/m16; reg32,r/m8; reg16,r/m8"},
    {"MOVUPD", "r/m128,xmmreg; xmmreg,r/m128"},
    {"MOVUPS", "r/m128,xmmreg; xmmreg,r/m128"},
    {"MOVZX", "reg32,r/m8; reg16,r/m8; reg32,r/m16"},
    {"MUL", "WORD r/m16; BYTE r/m8; DWORD r/m32"},
    {"NEG", "BYTE r/m8; WORD r/m16; DWORD r/m32"},
    {"NOT", "WORD r/m16; BYTE r/m8; DWORD r/m32"},
    {"RCL", "r/m16,1; r/m8,CL; r/m8,imm8; r/m16,CL; r/m32,imm8; r/m16,imm8; r/m32,CL; r/m32,1; r/m8,1"},
    {"RCR", "r/m32,imm8; r/m32,CL; r/m32,1; r/m16,1; r/m16,imm8; r/m16,CL; r/m8,imm8; r/m8,CL; r/m8,1"},
    {"ROL", "r/m16,CL; r/m32,CL; r/m16,imm8; r/m32,1; r/m8,CL; r/m16,1; r/m8,imm8; r/m8,1; r/m32,imm8"},
    {"ROR", "r/m32,imm8; r/m8,CL; r/m8,imm8; r/m16,1; r/m32,CL; r/m32,1; r/m16,imm8; r/m16,CL; r/m8,1"},
    {"SAL", "r/m8,CL; r/m8,1; r/m16,1; r/m16,CL; r/m16,imm8; r/m32,1; r/m32,CL; r/m32,imm8; r/m8,imm8"},
    {"SBB", "r/m32,reg32; reg8,r/m8; r/m16,reg16; EAX,imm32; AX,imm16; AL,imm8; r/m32,imm8; r/m16,imm8; r/m8,reg8; "
            "r/m32,imm32; r/m16,imm16; reg16,r/m16; r/m8,imm8; reg32,r/m32"},
    {"XCHG", "r/m16,reg16; EAX,reg32; r/m8,reg8; reg32,r/m32; reg16,r/m16; reg8,r/m8; AX,reg16; reg32,EAX; "
             "r/m32,reg32; reg16,AX"},
};

// Walks the chain of candidates of each listed mnemonic in step with the expected items. A row
// that is moved, added, removed or changed in its operand text shows up as a mismatch at its
// position or as a difference in length.
TEST(InstructionTable, CandidatesComeInTheirOrder)
{
    Corvid::initialiseInstructionSet();
    for (const OrderCase& order : orders) {
        SCOPED_TRACE(order.mnemonic);
        std::vector<std::string> expected = splitList(order.candidates, "; ");
        // The lookup gives the first candidate; the others are reached through next, and a null
        // next ends the chain.
        Instruction* candidate = Corvid::instructionSet().lookup(order.mnemonic);
        ASSERT_NE(candidate, nullptr);
        // Declared outside the loop because the final count is compared with the expected length
        // after the loop has ended.
        std::size_t index = 0;
        for (; candidate; candidate = candidate->next, ++index) {
            // Must come before expected[index] is read, since a chain longer than the list would
            // run past the end of the vector. Being an ASSERT, it leaves the whole test, so the
            // mnemonics after this one are then not checked.
            ASSERT_LT(index, expected.size()) << "extra row " << candidate->row->operands;
            // The split gives one part when the item has no template and two when it has one. The
            // first part is there in both cases, though it may be empty.
            std::vector<std::string> parts = splitList(expected[index], " -> ");
            // One side is a std::string, so this compares the characters and not the pointers.
            EXPECT_EQ(candidate->row->operands, parts[0]) << "candidate " << index;
            if (parts.size() > 1) {
                EXPECT_EQ(candidate->row->encoding, parts[1]) << "candidate " << index;
            }
        }
        // Catches the opposite case of the ASSERT in the loop: a chain that ends early leaves
        // index below the expected number.
        EXPECT_EQ(index, expected.size());
    }
}

// Accepts exactly two hexadecimal digits with letters in upper case: "0F" and "90" pass, "0f", "F"
// and "ib" do not. Opcode bytes in templates therefore have one spelling, and a mistyped
// lower-case token cannot pass for a byte.
bool isHexPair(const std::string& token)
{
    // The casts are needed because the character functions are undefined for negative values,
    // which a plain char can hold. isxdigit accepts a to f as well, so the lower-case letters have
    // to be excluded separately.
    return token.size() == 2 && std::isxdigit(static_cast<unsigned char>(token[0])) &&
           std::isxdigit(static_cast<unsigned char>(token[1])) && !std::islower(static_cast<unsigned char>(token[0])) &&
           !std::islower(static_cast<unsigned char>(token[1]));
}

// Goes through the raw table and not the built set, so a misspelt token is reported with its row
// even where no other test uses that row.
TEST(InstructionTable, TemplatesUseOnlyKnownTokens)
{
    // Tokens that are not opcode bytes. None of them, here or in the VEX list, is itself an
    // upper-case hex pair, so a token is either named or a byte and can't be taken for both. A new
    // token has to be added here before a row may use it.
    const std::set<std::string> named = {"po", "pa", "p0", "p1", "p2", "p3", "/r", "/0", "/1", "/2", "/3",
                                         "/4", "/5", "/6", "/7", "+r", "ib", "iw", "id", "-b", "-i"};
    // VEX templates have their own tokens and none of the prefix tokens.
    const std::set<std::string> vexNamed = {"L0", "L1", "W0", "W1", "WI", "v1", "v2", "/r", "/0",
                                            "/1", "/2", "/3", "/4", "/5", "/6", "/7", "ib", "is"};
    // The table has no end marker that this loop relies on; its length comes from
    // instructionTableSize.
    for (int i = 0; i < Corvid::instructionTableSize; ++i) {
        const InstructionRow& row = Corvid::instructionTable[i];
        // The first character decides which vocabulary applies to the whole template, so a VEX
        // template has to begin with its L token. One that starts with L0 and contains "po" fails,
        // and so does one that has W0 but starts with a byte. An empty template falls to the
        // ordinary list and fails on its single empty token.
        const std::set<std::string>& known = row.encoding[0] == 'L' ? vexNamed : named;
        // splitList is used and not words() because it keeps empty items: a doubled or trailing
        // blank in a template yields an empty token, which is neither named nor a hex pair and so
        // fails.
        for (const std::string& token : splitList(row.encoding, " "))
            EXPECT_TRUE(known.count(token) || isHexPair(token))
                << row.mnemonic << " " << row.operands << ": '" << row.encoding << "'";
    }
}

// The operand size of a general-purpose row: decided by its first operand
// that has one (a 16-bit or 32-bit register, memory or accumulator type), or
// for rows without operands by the mnemonic; 0 when nothing decides.
int operandSize(const InstructionRow& row)
{
    // Only these names decide a size. Size words such as WORD, byte types such as r/m8 and
    // immediates are passed over, so "WORD r/m16,imm8" is decided by r/m16. CX and ECX are listed
    // for rows such as LOOP "imm,CX", where the counter is the operand that differs between the
    // two sizes.
    static const std::set<std::string> size16 = {"reg16", "r/m16", "mem16", "AX", "CX"};
    static const std::set<std::string> size32 = {"reg32", "r/m32", "mem32", "EAX", "ECX"};
    std::string mnemonic = row.mnemonic;
    // Removes a prefix, so "REP MOVSD" is judged as "MOVSD". Without a blank rfind returns npos,
    // and adding 1 wraps to 0, which keeps the whole name.
    mnemonic = mnemonic.substr(mnemonic.rfind(' ') + 1);
    // Only a pushed immediate has the operand size; other immediates (RET's
    // stack adjustment, shift counts) do not.
    std::vector<std::string> operands = words(row.operands);
    // A pushed immediate stands alone, so the list has one word. "WORD r/m16" has two words and is
    // left to the loop below, as are the register forms.
    if (mnemonic == "PUSH" && operands.size() == 1 && operands[0] == "imm16")
        return 16;
    if (mnemonic == "PUSH" && operands.size() == 1 && operands[0] == "imm32")
        return 32;
    // The first match wins, which matters when the operands differ in size: MOVZX "reg32,r/m16" is
    // a 32-bit form because the destination comes first. Searching for 16-bit names over all
    // operands before the 32-bit ones would get it wrong.
    for (const std::string& word : operands) {
        if (size16.count(word))
            return 16;
        if (size32.count(word))
            return 32;
    }
    // These have to be named before the last-letter rule below is reached. CWD ends in D and would
    // count as 32-bit there, although it is the 16-bit form.
    if (mnemonic == "CBW" || mnemonic == "CWD")
        return 16;
    // The last-letter rule would give 0 for both, as they end in E and Q, and their prefix would
    // then go unchecked.
    if (mnemonic == "CWDE" || mnemonic == "CDQ")
        return 32;
    // Reached when no operand has decided. The string instructions and their like carry the size
    // in the last letter: STOSW gives 16, STOSD 32, STOSB 0.
    if (*row.operands == '\0' && mnemonic.size() > 1) {
        char last = mnemonic.back();
        // The rule is coarse: CLD also ends in D and gives 32. That does no harm in the test
        // below, which looks at a 32-bit row only if its template contains "po" or "pa".
        return last == 'W' ? 16 : last == 'D' ? 32 : 0;
    }
    // Rows with byte operands, bare immediates or plain memory end here, and the test below
    // expects nothing of them.
    return 0;
}

// The level bits double as the operand-size marker: a 16-bit form must make
// "po"/"pa" emit their prefix, a 32-bit form must not.
TEST(InstructionTable, OperandSizePrefixFollowsTheLevel)
{
    for (int i = 0; i < Corvid::instructionTableSize; ++i) {
        const InstructionRow& row = Corvid::instructionTable[i];
        // The mask lets through rows whose level uses no bit above the low seven. 0x1 and 0xF are
        // checked, while 0 and any value with 0x80 or a higher bit set are skipped, even if low
        // bits are set as well.
        if (row.processor == 0 || (row.processor & ~0x7Fu))
            continue;  // directives; x87, MMX, SSE: sizes are part of the opcode
        std::string encoding = row.encoding;
        // Searching the whole string is enough, since no other token in the list of known ones
        // contains these letter pairs; "p0" is written with a zero.
        bool prefixed = encoding.find("po") != std::string::npos || encoding.find("pa") != std::string::npos;
        // The low four bits work as one mark: all set means that the prefix is left out, anything
        // else that it is emitted. So level 0xF gives false and level 0x1 gives true. Changing the
        // level of a row can therefore change its bytes as well as the processors it belongs to.
        bool emits = (row.processor & 0xF) != 0xF;
        int size = operandSize(row);
        // Names the row in any failure below; the loop index alone would say little.
        SCOPED_TRACE(std::string(row.mnemonic) + " " + row.operands + " -> " + row.encoding);
        // Both conditions are needed for a 16-bit form. Without the token there is no place where
        // the prefix could be emitted, and with a level ending in 0xF the token stays silent;
        // either way the bytes would be those of the 32-bit form.
        if (size == 16) {
            EXPECT_TRUE(prefixed);
            EXPECT_TRUE(emits);
        }
        // A 32-bit row without the token has nothing that could emit a prefix, so its level is
        // free. With the token, the low four bits must all be set, or the instruction would turn
        // into its 16-bit form.
        if (size == 32 && prefixed) {
            EXPECT_FALSE(emits);
        }
    }
}

// One row whose operand text breaks the grammar. Both fields go into the row under test and into
// the message expected for it.
struct MalformedRow {
    const char* mnemonic;
    const char* operands;
};

// Operand text is parsed when a set is built, so a mistake in a row surfaces in the constructor
// and not at the first use of the mnemonic.
TEST(InstructionTable, MalformedRowsAreRejected)
{
    // Each case breaks one rule, and the rest of the row is well formed, so that the error can be
    // put down to that rule.
    const MalformedRow cases[] = {
        {"MOV", "reg32,seg"},               // unknown type name
        {"MOV", "ES,reg16"},                // segment registers accept nothing
        {"FLD", "TWORD mem80"},             // unknown size word
        {"FSTP", "mem80"},                  // mem80 accepts nothing
        {"SHLD", "r/m32,reg32,imm8,imm8"},  // a fourth operand
        {"INC", "DWORD BYTE r/m8"},         // a second size word
    };
    for (const MalformedRow& bad : cases) {
        // A valid row comes first, which shows that rows after the first are checked too and that
        // the message names the offending row. Template and level are the same in both rows,
        // leaving the operand text as the cause.
        const InstructionRow rows[] = {{"NOP", "", "90", 0x1}, {bad.mnemonic, bad.operands, "90", 0x1}};
        // The last case, for example, gives "Invalid operand encoding 'INC DWORD BYTE r/m8'":
        // mnemonic, one blank, then the operand text as it stands in the row.
        std::string expected = std::string("Invalid operand encoding '") + bad.mnemonic + " " + bad.operands + "'";
        try {
            // The constructor is expected to throw, so the line after it is reached only when a
            // bad row was accepted. The 2 is the number of rows in the array and has to follow any
            // change to it.
            Corvid::InstructionSet set(rows, 2);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << expected;
        } catch (const Corvid::Error& error) {
            // The message is compared as a whole, which ties this test to its exact wording.
            EXPECT_EQ(error.getMessage(), expected);
        }
    }
}

// Uses a small set of its own, apart from the shared one, so the expected order depends on nothing
// but the six rows given here.
TEST(InstructionTable, TableOrderIsCandidateOrderWhateverTheNeighbours)
{
    // Interleaved mnemonics and letter case must not disturb the order of a
    // mnemonic's own rows.
    const InstructionRow rows[] = {
        {"ZZZ", "reg32", "01", 0xF}, {"AAA", "", "02", 0x1},     {"zzz", "reg16", "03", 0x1},
        {"MMM", "", "04", 0x1},      {"ZZZ", "imm8", "05", 0x1}, {"Zzz", "", "06", 0x1},
    };
    // The count is passed by hand and must match the number of rows above.
    Corvid::InstructionSet set(rows, 6);
    // ZZZ, zzz and Zzz are one mnemonic, so the six rows make three: ZZZ, AAA and MMM.
    EXPECT_EQ(set.mnemonicCount(), 3);
    std::string templates;
    // The name is spelt as in none of the rows, so the lookup has to fold the letter case on both
    // sides.
    for (Instruction* candidate = set.lookup("zZz"); candidate; candidate = candidate->next)
        templates += std::string(candidate->row->encoding) + " ";
    // The four ZZZ rows appear in table order although AAA and MMM stand between them; 02 and 04
    // belong to those two. The trailing blank comes from the loop, which adds one after each
    // template.
    EXPECT_EQ(templates, "01 03 05 06 ");
}

}  // namespace
