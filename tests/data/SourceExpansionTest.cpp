// Tests of the clear-source expansion: named constants and shared blocks into the plain dialect.
#include <gtest/gtest.h>

#include <string>

#include "data/SourceExpansion.h"

namespace {

// Each case passes a complete source text to SourceExpansion::expand. The first suite compares the
// whole result, so line ends and the spaces kept in code count as well. The second expects an
// Error and checks only the line it carries, not its wording. New cases are added as rows in the
// two value lists.
struct Expansion {
    const char* name;
    std::string clear;
    std::string expanded;
};

class SourceExpansionCase : public testing::TestWithParam<Expansion> {};

TEST_P(SourceExpansionCase, ExpandsToThePlainDialect)
{
    EXPECT_EQ(SourceExpansion::expand(GetParam().clear), GetParam().expanded);
}

// In "expressions" A is 255, B is 256 * 2 + 3 = 515 and C is 515 * 2 - 255 = 775. A constant thus
// stands for its value: pasting B's text into C would give 263. Definition lines vanish together
// with their line end, and spaces around block arguments are dropped. The last insert of
// "nestedBlocks" has no line end, so neither does the text it produces.
INSTANTIATE_TEST_SUITE_P(
    Sources, SourceExpansionCase,
    testing::Values(
        Expansion{"plainTextUnchanged", "main:\r\n  mov eax, [lx] ; x\n  ret", "main:\r\n  mov eax, [lx] ; x\n  ret"},
        // Whole names only: not inside longer names, numbers or comments and strings.
        Expansion{"constantsByName", "%define AT 16 ; sixteen\n movq xmm0, [ebx+AT] ; AT\n mov eax, AT0+0ATh+'AT'\n",
                  " movq xmm0, [ebx+16] ; AT\n mov eax, AT0+0ATh+'AT'\n"},
        Expansion{"expressions", "%define A 0FFh\n%define B (A + 1) * 2 - -3\n%define C B*2-A\n dd A, B, C\n",
                  " dd 255, 515, 775\n"},
        Expansion{"lettersCount", "%define at 1\n dd AT, at\n", " dd AT, 1\n"},
        // Parameters are replaced in code, never in comments; constants in the result too.
        Expansion{"blockWithArguments",
                  "%define ROW 512\n%block load(to, row)\n ; to row\n movq to, [eax+row]\n%endblock\n"
                  "%insert load(xmm1, ROW)\n%insert load( xmm2 , 0 )\n",
                  " ; to row\n movq xmm1, [eax+512]\n ; to row\n movq xmm2, [eax+0]\n"},
        Expansion{"nestedBlocks",
                  "%block one(r)\n inc r\n%endblock\n%block two(a, b)\n%insert one(a)\n%insert one(b)\n%endblock\n"
                  "%block none\n nop\n%endblock\n%insert two(eax, ecx)\n%insert none\n%insert none()",
                  " inc eax\n inc ecx\n nop\n nop"}));

struct Fault {
    const char* name;
    std::string clear;
    // Counted from 1 in the clear text.
    int line;
};

class SourceExpansionFault : public testing::TestWithParam<Fault> {};

TEST_P(SourceExpansionFault, IsReportedWithItsLine)
{
    try {
        SourceExpansion::expand(GetParam().clear);
        // Reached only if expand returns normally. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "no fault reported";
    } catch (const SourceExpansion::Error& error) {
        EXPECT_EQ(error.line(), GetParam().line) << error.what();
    }
}

// The line is that of the offending directive: a wrong argument count is reported at the insert
// (3), not at the block, and an unterminated block at its opening (2), not at the end of the text.
// "selfInsert" fails though nothing outside the block inserts it. 100000000h is 2 to the power 32,
// one more than 32 bits can hold.
INSTANTIATE_TEST_SUITE_P(Sources, SourceExpansionFault,
                         testing::Values(Fault{"unknownName", " nop\n%define A B + 1\n", 2},
                                         Fault{"definedTwice", "%define A 1\n%define A 2\n", 2},
                                         Fault{"badExpression", "%define A (1 + 2\n", 1},
                                         Fault{"trailingText", "%define A 1 2\n", 1},
                                         Fault{"outOfRange", "%define A 100000000h\n", 1},
                                         Fault{"unknownDirective", "\n%macro x\n", 2},
                                         Fault{"unknownBlock", "%insert missing(eax)\n", 1},
                                         Fault{"argumentCount", "%block b(x, y)\n%endblock\n%insert b(eax)\n", 3},
                                         Fault{"emptyArgument", "%block b(x, y)\n%endblock\n%insert b(eax, )\n", 3},
                                         Fault{"blockDefinedTwice", "%block b\n%endblock\n%block b\n%endblock\n", 3},
                                         Fault{"selfInsert", "%block b\n%insert b\n%endblock\n", 2},
                                         Fault{"unterminatedBlock", " nop\n%block b\n nop\n", 2},
                                         Fault{"endWithoutBlock", " nop\n%endblock\n", 2},
                                         Fault{"defineInsideBlock", "%block b\n%define A 1\n%endblock\n", 2}));

}  // namespace
