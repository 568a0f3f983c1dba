// Line errors of the parser and the encoder: each source line and the exact message it logs.
#include "tests/corvid/AssemblerTestSupport.h"

namespace {

// One row of the table below: a source line and the message it must log. The message is stored
// without the "error: " prefix, which the test body adds.
struct ErrorCase {
    const char* source;
    const char* message;
};

// AssemblerTest is already a fixture with its own testing::Test base, so the parameter comes in
// through WithParamInterface. TestWithParam would add a second testing::Test base.
class ParserErrors : public corvidtest::AssemblerTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ParserErrors, LogsThisMessage)
{
    // The whole string is compared, so a message with extra text before or after it fails as well.
    EXPECT_EQ(outcome(GetParam().source), std::string("error: ") + GetParam().message)
        << "source: " << GetParam().source;
}

// Rows that look alike differ in the rule they reach. In [eax + ebx + ecx] two registers fill base
// and index and the third has no place left, while in [eax * 2 + ebx * 4] both registers are
// scaled and both need the index. The value in "db 300" does not fit a byte, whose largest value
// is 255, and is reported as an operand mismatch. Rows with ymm registers repeat some of the
// memory reference and comma checks for vector instructions.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParserErrors,
    testing::Values(ErrorCase{"5", "Internal error"}, ErrorCase{"lock", "Unrecognised mnemonic"},
                    ErrorCase{"lock eax", "Unrecognised mnemonic"}, ErrorCase{"movv eax, ebx", "Unrecognised mnemonic"},
                    ErrorCase{"push )", "Unexpected punctuator after mnemonic ')'"},
                    ErrorCase{"ret ,", "Unexpected punctuator after mnemonic ','"},
                    ErrorCase{"mov eax, ]", "Unexpected punctuator after mnemonic ']'"},
                    ErrorCase{"mov eax, 1.5", "Invalid source operand"},
                    ErrorCase{"mov eax, \"text\"", "Invalid source operand"},
                    ErrorCase{"mov eax ebx", "Operands must be separated by comma"},
                    ErrorCase{"imul eax, ebx 5", "Operands must be separated by comma"},
                    ErrorCase{"shld eax, ebx, cl", "Too many operands"},
                    ErrorCase{"imul eax, ebx, [esi]", "Unexpected punctuator after mnemonic '['"},
                    ErrorCase{"push -eax", "Unexpected token following '-'"},
                    ErrorCase{"push +eax", "Unexpected token following '+'"},
                    ErrorCase{"push ~1.5", "Unexpected token following '~'"},
                    ErrorCase{"mov [x], y", "Instruction can't have multiple references"},
                    ErrorCase{"imul eax, 5, 6", "Instruction can't have multiple immediate operands"},
                    ErrorCase{"mov eax, [esi", "Unexpected end of line in memory reference"},
                    ErrorCase{"mov eax, [", "Unexpected end of line in memory reference"},
                    ErrorCase{"mov eax, [eax + ebx + ecx]", "Memory reference can't have multiple index registers"},
                    ErrorCase{"mov eax, [eax * 2 + ebx * 4]", "Memory reference can't have multiple index registers"},
                    ErrorCase{"mov eax, [ebx + 2 * x + ecx]", "Memory reference can't have multiple scale factors"},
                    ErrorCase{"mov eax, [esi * 2 + ebx + x * 4]", "Memory reference can't have multiple scale factors"},
                    ErrorCase{"mov eax, [eax * 3]", "Invalid scale in memory reference"},
                    ErrorCase{"mov eax, [eax - ebx]", "Syntax error '-' in memory reference"},
                    ErrorCase{"mov eax, [eax * ebx]", "Syntax error '*' in memory reference"},
                    ErrorCase{"mov eax, [2 * 4]", "Syntax error '*' in memory reference"},
                    ErrorCase{"mov eax, [+ eax]", "Syntax error '+' in memory reference"},
                    ErrorCase{"mov eax, [esi , 4]", "Unexpected punctuator in memory reference ','"},
                    ErrorCase{"mov eax, [1.5]", "Unexpected token in memory reference ''"},
                    ErrorCase{"mov eax, [\"s\"]", "Unexpected token in memory reference 's'"},
                    ErrorCase{"mov eax, [esp * 2]", "ESP can't be scaled index in memory reference"},
                    ErrorCase{"mov [esi], [edi]", "Operands mismatch"}, ErrorCase{"db 300", "Operands mismatch"},
                    ErrorCase{"mov ptr [esi], eax", "Operands mismatch"},
                    ErrorCase{"movzx eax, dword [esi]", "Operands mismatch"},
                    ErrorCase{"l: jecxz l", "Operands mismatch"},
                    ErrorCase{"vpblendvb ymm0, ymm1, ymm2 ymm3", "Operands must be separated by comma"},
                    ErrorCase{"vpaddw ymm0, [esi], [edi]", "Operands mismatch"},
                    ErrorCase{"vpaddw ymm0, ymm1", "Operands mismatch"},
                    ErrorCase{"vpaddw ymm0, ymm1, [esp * 2]", "ESP can't be scaled index in memory reference"},
                    ErrorCase{"vpaddw ymm0, ymm1, [esp + esp]", "ESP can't be both base and index in memory reference"}));

using ParserLine = corvidtest::AssemblerTest;

// A label without an instruction still gets a listing line of its own, but takes up no bytes.
TEST_F(ParserLine, LabelAloneOnALineEmitsNothing)
{
    auto assembler = assemble("start:\nnext: ret\n");
    ASSERT_FALSE(assembler->hasFailed());
    // Only the call matters here, its result is dropped. Bytes and offsets are read from the
    // listing after it.
    assembler->entryPoint(nullptr);
    std::vector<Corvid::ListingLine> lines = assembler->listing();
    // The text ends in a line break, so the listing has one more entry than the two written lines.
    // This is an ASSERT because the checks below index into the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[0].bytes.empty());
    EXPECT_EQ(lines[0].source, "start:");
    // C3 is the near return, one byte long.
    EXPECT_EQ(lines[1].bytes, std::vector<uint8_t>{0xC3});
    // Still offset 0, since the label line before it added nothing to the code.
    EXPECT_EQ(lines[1].offset, 0u);
    // The source spells it "start", so label lookup ignores letter case.
    EXPECT_TRUE(assembler->hasLabel("START"));
    EXPECT_TRUE(assembler->hasLabel("next"));
}

// The parser does not treat es as a register operand. The line is accepted like any unknown name,
// and the error comes only when the name has to be resolved.
TEST_F(ParserLine, SegmentRegisterNameIsAReference)
{
    auto assembler = assemble("mov eax, es\n");
    ASSERT_FALSE(assembler->hasFailed());
    // Assembling has succeeded by now, so the message can only come from the linking step.
    EXPECT_EQ(linkError(*assembler, nullptr), "Unresolved identifier 'es'");
}

// Leftover tokens after the third operand are parsed as a new line: the
// instruction stays, the remainder fails.
TEST_F(ParserLine, TokensAfterTheThirdOperandFailAsAFurtherLine)
{
    // The third operand is 5. What is left over, ", 6", starts the further line, and a line cannot
    // begin with a comma.
    auto assembler = assemble("imul eax, ebx, 5, 6\n");
    EXPECT_TRUE(assembler->hasFailed());
    // The same message as for the lone "5" in the table above, which does not begin with a
    // mnemonic either.
    EXPECT_EQ(firstLoggedError(), "Internal error");
    // Called although the assembler has failed, to show that the instruction before the leftover
    // tokens is still encoded.
    assembler->entryPoint(nullptr);
    // 69 is imul with a 32-bit immediate, C3 names eax as destination and ebx as source, and the
    // last four bytes are 5 in little-endian order.
    EXPECT_EQ(hexBytes(*assembler), "69 C3 05 00 00 00");
}

}  // namespace
