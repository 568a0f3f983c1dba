// Tests of the preprocessor: substitution, folding, conditional directives and their errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "corvid/Error.h"
#include "corvid/Preprocessor.h"
#include "corvid/Scanner.h"
#include "corvid/SymbolTable.h"
#include "tests/corvid/TokenDescription.h"

using Corvid::Scanner;

namespace {

using Symbols = std::vector<std::pair<const char*, int>>;

// Runs text through the scanner and the preprocessor and turns the result into one string, either
// the surviving tokens or the error. The symbol table is shared by the whole process, so it is
// released before and after each test. The scanner belongs to the fixture object, which the test
// framework creates anew for each test.
class PreprocessorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Errors thrown without a text of their own carry this default message. The tables below
        // expect it word for word, so it is set before each test.
        Corvid::setDefaultError("Internal error");
        // A symbol left over from an earlier test would be substituted into this one's source.
        Corvid::SymbolTable::release();
    }
    void TearDown() override { Corvid::SymbolTable::release(); }

    // Adds to the table without clearing it. A second call in the same test replaces equal names
    // and leaves the others defined.
    static void define(const Symbols& symbols)
    {
        for (const auto& symbol : symbols)
            Corvid::defineSymbol(symbol.first, symbol.second);
    }

    // The tokens that reach the parser, or "error: <message>".
    std::string preprocessed(const std::string& text, const Symbols& symbols = {})
    {
        // Symbols have to be in the table before preprocess() runs, because that is where names
        // are substituted.
        define(symbols);
        // Kept outside the try block: a lexical error is not an expected result here and must fail
        // the test instead of coming back as an "error: " string.
        scanner.scanText(text.data(), text.size());
        try {
            Corvid::preprocess(scanner);
        } catch (const Corvid::Error& error) {
            return std::string("error: ") + error.getMessage();
        }
        // Checked before the tokens are described, because it is about where preprocess() itself
        // leaves the scanner.
        EXPECT_TRUE(scanner.currentToken()->isEndOfFile());
        return describeTokens(scanner);
    }

    // The source line that the current position was on when the error was thrown.
    std::string lineOfCurrentPosition()
    {
        // The token that ends a line holds the pointer to where that line starts, so the scanner
        // first moves on to it. This changes the current position.
        while (!scanner.isEndOfLine())
            scanner.advance();
        // The string runs from the start of the line to the end of the whole source, not just to
        // the end of the line.
        std::string line = scanner.getString();
        // Without a further line break find_first_of gives npos, and substr then keeps everything,
        // which is right for the last line.
        return line.substr(0, line.find_first_of("\r\n"));
    }

    // Left where preprocess() stopped, also after an exception. lineOfCurrentPosition() depends on
    // that.
    Scanner scanner;
};

// The expected tokens are separated by blanks: integers in decimal, reals with an "f" behind them,
// EOL and EOF for the ends of line and file.
struct FoldCase {
    const char* source;
    const char* tokens;
};

class PreprocessorFolding : public PreprocessorTest, public testing::WithParamInterface<FoldCase> {};

TEST_P(PreprocessorFolding, ReachesTheParserAs)
{
    // No symbols are defined here, so names such as eax pass through and stop the folding around
    // them.
    EXPECT_EQ(preprocessed(GetParam().source), GetParam().tokens) << "source: " << GetParam().source;
}

// Folding leaves square brackets alone, so [esi + 2 * 4] keeps its tokens, and so does a
// parenthesis around a register. Operators of equal rank go from left to right: 2 * 3 * 4 - 1 - 2
// is 24 - 1 - 2 = 21. Integers wrap at 32 bits: 65536 * 65536 is 2 to the power of 32 and becomes
// 0. The lowest integer divided by -1 yields itself and leaves remainder 0; as a plain C++
// division this would be undefined. One real operand makes the result real, but %, < and ~ do not
// fold reals.
INSTANTIATE_TEST_SUITE_P(
    Expressions, PreprocessorFolding,
    testing::Values(
        FoldCase{"mov eax, 2 + 3 * 4", "mov eax , 14 EOF"}, FoldCase{"mov eax, 2 * 3 * 4 - 1 - 2", "mov eax , 21 EOF"},
        FoldCase{"mov eax, [esi + 2 * 4]", "mov eax , [ esi + 2 * 4 ] EOF"},
        FoldCase{"mov [esi + 1 - 2], 1 + 1", "mov [ esi + 1 - 2 ] , 2 EOF"},
        FoldCase{"mov eax, (1 + 2) * 3", "mov eax , 9 EOF"}, FoldCase{"push ((4)) ", "push 4 EOF"},
        FoldCase{"push (eax)", "push ( eax ) EOF"}, FoldCase{"mov eax, ((1 + 2) * (3 + 4)) / 2", "mov eax , 10 EOF"},
        FoldCase{"DD 1.5 * 2", "DD 3f EOF"}, FoldCase{"DD 1 + 2.5, 7 / 2.0, 1.0 - 3", "DD 3.5f , 3.5f , -2f EOF"},
        FoldCase{"mov eax, ~0", "mov eax , -1 EOF"}, FoldCase{"mov eax, !5, !0", "mov eax , 0 , 1 EOF"},
        FoldCase{"mov eax, 10 % 3, -7 % 3, 7 % -3", "mov eax , 1 , -1 , 1 EOF"},
        FoldCase{"mov eax, 7 / -2, -7 / 2", "mov eax , -3 , -3 EOF"},
        FoldCase{"mov eax, 0x7FFFFFFF + 1, 65536 * 65536", "mov eax , -2147483648 , 0 EOF"},
        FoldCase{"mov eax, 80000000h / -1, 80000000h % -1", "mov eax , -2147483648 , 0 EOF"},
        FoldCase{"mov eax, 5 - 3, -3, +3, - 2.5", "mov eax , 2 , -3 , 3 , -2.5f EOF"},
        FoldCase{"mov eax, 2 * -3, 4 - -1", "mov eax , -6 , 5 EOF"}, FoldCase{"- 5", "- 5 EOF"},
        FoldCase{"x\n-5", "x EOL -5 EOF"}, FoldCase{"lea eax, eax - 1", "lea eax , eax - 1 EOF"},
        FoldCase{"a 1 < 2, 2 <= 2, 3 > 4, 4 >= 5, -1 < 0", "a 1 , 1 , 0 , 0 , 1 EOF"},
        FoldCase{"a 1 == 1, 1 != 1, 1 + 2 == 3", "a 1 , 0 , 1 EOF"},
        FoldCase{"a 6 & 3, 6 | 3, 2 && 0, 0 || 3, 1 | 2 && 4", "a 2 , 7 , 0 , 1 , 1 EOF"},
        FoldCase{"a 1 << 2", "a 1 < < 2 EOF"},
        FoldCase{"a 1.5 % 2, 1.5 < 2, ~1.5", "a 1.5f % 2 , 1.5f < 2 , ~ 1.5f EOF"},
        FoldCase{"db \"a\" + 1, ebx * 2", "db \"a\" + 1 , ebx * 2 EOF"},
        FoldCase{"mov eax, 1 +\n2", "mov eax , 1 + EOL 2 EOF"}));

// Every pass walks the whole source in every round, and rounds go on while
// any line unwraps a parenthesis: a line is folded as often as the source
// needs, not as often as it needs itself.
INSTANTIATE_TEST_SUITE_P(Rounds, PreprocessorFolding,
                         testing::Values(FoldCase{"x - - - 1", "x - - -1 EOF"},
                                         FoldCase{"x - - - 1\n(1)", "x - 1 EOL 1 EOF"},
                                         FoldCase{"mov [esi\n+ 1 + 2], eax\nmov eax, 3 + 4",
                                                  "mov [ esi EOL + 1 + 2 ] , eax EOL mov eax , 7 EOF"},
                                         FoldCase{"[(1)\n(2)]", "[ 1 EOL 2 ] EOF"}));

// Substitution is done on tokens, wherever they stand: as a label, as an operand or inside
// brackets.
TEST_F(PreprocessorTest, SubstitutesSymbolsEverywhereWithoutLetterCase)
{
    // The name in the skipped branch disappears with its line, but the three line breaks of the
    // source all remain as EOL.
    EXPECT_EQ(preprocessed("eax: mov eax, [Eax + SHIFT * 2]\n#if 0\nEAX\n#endif", {{"EAX", 5}, {"shift", 3}}),
              "5 : mov 5 , [ 5 + 3 * 2 ] EOL EOL EOL EOF");
}

TEST_F(PreprocessorTest, SelectsTheBranchOfTheRenderState)
{
    const char* source = "#if FILTER == BILINEAR\nsmooth\n#else\nblocky\n#endif\n";
    // Five line breaks in, five EOL out: directives and skipped lines lose their tokens but keep
    // their line ends, so later lines hold their place.
    EXPECT_EQ(preprocessed(source, {{"FILTER", 2}, {"BILINEAR", 2}}), "EOL smooth EOL EOL EOL EOL EOF");
    // Only FILTER is given anew. BILINEAR still has the value 2 from the call above, so the
    // condition is 1 == 2 and the #else branch is taken.
    EXPECT_EQ(preprocessed(source, {{"FILTER", 1}}), "EOL EOL EOL blocky EOL EOL EOF");
}

// The surviving tokens are compared without line ends, which keeps the rows short. The test before
// this one checks the line ends.
struct DirectiveCase {
    const char* source;
    const char* kept;  // the lines that survive, in order
};

class PreprocessorDirectives : public PreprocessorTest, public testing::WithParamInterface<DirectiveCase> {};

// Only the identifiers that survive are listed; every line keeps its end of line.
TEST_P(PreprocessorDirectives, KeepsTheseLines)
{
    // The rows with "#if true" and "#if false" need these names, since an undefined name in an
    // evaluated condition is an error. SetUp() has emptied the table before.
    Corvid::defineBuiltinSymbols();
    std::string tokens = preprocessed(GetParam().source);
    std::string kept;
    // Splits the string at single blanks. After the last word "at" is one past the size, which
    // ends the loop.
    for (std::size_t at = 0; at < tokens.size();) {
        std::size_t end = tokens.find(' ', at);
        if (end == std::string::npos)
            end = tokens.size();
        std::string word = tokens.substr(at, end - at);
        // Everything but the two end markers is kept. If preprocessing fails, the words of the
        // "error: " string are kept too, so the row fails and shows the message.
        if (word != "EOL" && word != "EOF")
            kept += (kept.empty() ? "" : " ") + word;
        at = end + 1;
    }
    EXPECT_EQ(kept, GetParam().kept) << "source: " << GetParam().source << "\ntokens: " << tokens;
}

// Conditions are evaluated only where they can matter. "#if UNDEFINED" inside a skipped block and
// "#elif X" after a taken branch would otherwise be errors. Once a branch has been taken, later
// #elif and #else branches are skipped, even a second #else. Any value but 0 selects a branch, so
// -1 and 2 do. A '#' that does not begin its line is no directive and passes through, as in "mov
// eax, # 1".
INSTANTIATE_TEST_SUITE_P(
    Conditionals, PreprocessorDirectives,
    testing::Values(DirectiveCase{"#if 0\nouter\n#if UNDEFINED\nx\n#else\ny\n#endif\n#else\nz\n#endif", "z"},
                    DirectiveCase{"#if 0\na\n#else\nb\n#else\nc\n#endif", "b"},
                    DirectiveCase{"#if 1\na\n#else\nb\n#else\nc\n#endif", "a"},
                    DirectiveCase{"#IF 1\na\n#EndIf\nb", "a b"},
                    DirectiveCase{"#if 0\na\n#elif 1\nb\n#elif 1\nc\n#else\nd\n#endif", "b"},
                    DirectiveCase{"#if 0\na\n#else if 0\nb\n#ELSE IF 2\nc\n#else\nd\n#endif", "c"},
                    DirectiveCase{"#if 0\na\n#elif 0\nb\n#else\nc\n#endif", "c"},
                    DirectiveCase{"#if 1\n#elif X\na\n#endif\nb", "b"},
                    DirectiveCase{"#if -1\na\n#endif\n#if - 0\nb\n#endif\n#if +3\nc\n#endif", "a c"},
                    DirectiveCase{"#if true\na\n#endif\n#if false\nb\n#endif\n#if !false && 2 > 1\nc\n#endif", "a c"},
                    DirectiveCase{"#if 1\n#if 0\na\n#endif\nb\n#endif\nc", "b c"},
                    DirectiveCase{"#if 1\n#else garbage 1 2\na\n#endif\nb", "b"},
                    DirectiveCase{"#if 0\nmov eax, #\n#endif\nmov eax, # 1", "mov eax , # 1"}));

// The parser and scanner tests each have an ErrorCase with other fields. The unnamed namespace
// keeps the types apart if the tests are linked into one program.
struct ErrorCase {
    const char* source;
    const char* message;
    const char* line;  // where the current position was left
};

class PreprocessorErrors : public PreprocessorTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(PreprocessorErrors, ThrowsOnItsLine)
{
    // Must come first: it scans the source and leaves the scanner at the place of the error, which
    // the next check reads.
    EXPECT_EQ(preprocessed(GetParam().source), std::string("error: ") + GetParam().message)
        << "source: " << GetParam().source;
    EXPECT_EQ(lineOfCurrentPosition(), GetParam().line);
}

// Folding covers the whole source before empty parentheses are reported, so "push ()" followed by
// a line with 1 / 0 gives the division error, on the second line. In 1 % (2 - 2) the parenthesis
// first folds to 0. A missing #endif is noticed only at the end of the file, so the line is the
// last one, which is empty if the source ends in a line break. "#else 1" fails here because its
// branch would be taken; after a taken branch the extra tokens are ignored.
INSTANTIATE_TEST_SUITE_P(
    Messages, PreprocessorErrors,
    testing::Values(ErrorCase{"a\n# 5\nb", "Unexpected token following '#'", "# 5"},
                    ErrorCase{"a\n#\nb", "Unexpected token following '#'", "#"},
                    ErrorCase{"a\n#define X 1\nb", "Unrecognised directive 'define'", "#define X 1"},
                    ErrorCase{"#elif 1", "#elif without matching #if", "#elif 1"},
                    ErrorCase{"#else if 1", "#else if without matching #if", "#else if 1"},
                    ErrorCase{"#else", "#else without matching #if", "#else"},
                    ErrorCase{"#if 1\n#endif\n#endif", "#endif without matching #if", "#endif"},
                    ErrorCase{"#if 1\na", "Unexpected end of file: missing #endif", "a"},
                    ErrorCase{"#if 0\na\n", "Unexpected end of file: missing #endif", ""},
                    ErrorCase{"a\npush ()\nb", "Empty parenthesis", "push ()"},
                    ErrorCase{"a\nmov eax, [esi + ( )]", "Empty parenthesis", "mov eax, [esi + ( )]"},
                    ErrorCase{"#if X\n#endif", "Internal error", "#if X"},
                    ErrorCase{"#if 1 2\n#endif", "Internal error", "#if 1 2"},
                    ErrorCase{"#if 1.5\n#endif", "Internal error", "#if 1.5"},
                    ErrorCase{"#if\n#endif", "Internal error", "#if"},
                    ErrorCase{"#if 1\n#endif x", "Internal error", "#endif x"},
                    ErrorCase{"#if 0\n#else 1\n#endif", "Internal error", "#else 1"},
                    ErrorCase{"a\nmov eax, 1 / 0", "Division by zero in constant expression", "mov eax, 1 / 0"},
                    ErrorCase{"push ()\nmov eax, 1 / 0", "Division by zero in constant expression", "mov eax, 1 / 0"},
                    ErrorCase{"a\nmov eax, 1 % (2 - 2)\nb", "Remainder by zero in constant expression",
                              "mov eax, 1 % (2 - 2)"}));

TEST_F(PreprocessorTest, ParenthesesNestUpToTheirBound)
{
    // For depth 2 this gives "mov eax, ((1 + 2))".
    auto nested = [](int depth) { return "mov eax, " + std::string(depth, '(') + "1 + 2" + std::string(depth, ')'); };
    EXPECT_EQ(preprocessed("a\n" + nested(64) + "\nb"), "a EOL mov eax , 3 EOL b EOF");
    // The three parentheses left open on the first line do not count towards the next one.
    // Otherwise the depth would be 67 and over the bound.
    EXPECT_EQ(preprocessed("(((\n" + nested(64) + "\n)))"), "( ( ( EOL mov eax , 3 EOL ) ) ) EOF");
    EXPECT_EQ(preprocessed("a\n" + nested(65) + "\nb"), "error: Parentheses nested deeper than 64 levels");
    // Reads the position left by the failed call just above, so no other scan may come between
    // them.
    EXPECT_EQ(lineOfCurrentPosition(), nested(65));
    // Far beyond the bound the result is the same error, so the depth of the source does not
    // decide how far the nesting is followed.
    EXPECT_EQ(preprocessed(nested(16000)), "error: Parentheses nested deeper than 64 levels");
}

// The scanner of the fixture has not been given any text yet.
TEST_F(PreprocessorTest, WithoutATokenListThrowsTheDefaultError)
{
    try {
        Corvid::preprocess(scanner);
        // Reached only if nothing was thrown. FAIL records the failure and returns from the test.
        FAIL() << "no error";
    } catch (const Corvid::Error& error) {
        EXPECT_STREQ(error.getMessage(), "Internal error");
    }
}

// Uses no fixture, so it has to release the shared table itself, at the start and at the end.
TEST(SymbolTable, AddsOrReplacesWithoutLetterCaseAndIsReleasedWhole)
{
    Corvid::SymbolTable::release();
    EXPECT_FALSE(Corvid::SymbolTable::exists());
    // Looking up a name is allowed without a table and finds nothing.
    EXPECT_EQ(Corvid::SymbolTable::find("FILTER"), nullptr);
    Corvid::defineSymbol("FILTER", 1);
    Corvid::defineSymbol("Bilinear", 2);
    // Replaces the value 1 of "FILTER", as the names differ only in letter case.
    Corvid::defineSymbol("filter", 3);
    // An ASSERT, because the next line dereferences the result of the same lookup.
    ASSERT_NE(Corvid::SymbolTable::find("Filter"), nullptr);
    EXPECT_EQ(*Corvid::SymbolTable::find("Filter"), 3);
    EXPECT_EQ(*Corvid::SymbolTable::find("BILINEAR"), 2);
    // The beginning of a defined name is not a match.
    EXPECT_EQ(Corvid::SymbolTable::find("FILTE"), nullptr);
    Corvid::defineBuiltinSymbols();
    // Defining the builtin names twice does no harm: they have the same values afterwards.
    Corvid::defineBuiltinSymbols();
    EXPECT_EQ(*Corvid::SymbolTable::find("TRUE"), 1);
    EXPECT_EQ(*Corvid::SymbolTable::find("false"), 0);
    Corvid::SymbolTable::release();
    // Release drops the table as a whole, builtin names included, so they have to be defined again
    // for the next use.
    EXPECT_FALSE(Corvid::SymbolTable::exists());
    EXPECT_EQ(Corvid::SymbolTable::find("true"), nullptr);
}

}  // namespace
