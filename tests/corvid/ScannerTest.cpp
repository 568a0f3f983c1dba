// Tests of the scanner: token kinds and values, line handling, lexical errors and the list walk.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "corvid/Error.h"
#include "corvid/Scanner.h"
#include "tests/corvid/AssemblerTestSupport.h"
#include "tests/corvid/TokenDescription.h"

using Corvid::Scanner;

namespace {

// Scans a text with a scanner of its own and returns the tokens as one string. Lexical errors are
// not caught here, so an unexpected one fails the calling test; sources that should fail go
// through scanError() instead.
std::string scanned(const std::string& text)
{
    Scanner scanner;
    scanner.scanText(text.data(), text.size());
    return describeTokens(scanner);
}

// The counterpart of scanned(): only the message counts, and the tokens are dropped with the
// scanner. The text "no error" matches none of the expected messages, so a source that scans
// without an error fails its row.
std::string scanError(const std::string& text)
{
    Scanner scanner;
    try {
        scanner.scanText(text.data(), text.size());
    } catch (const Corvid::Error& error) {
        return error.getMessage();
    }
    return "no error";
}

struct ScanCase {
    const char* source;
    const char* tokens;
};

// No fixture is needed, since scanned() creates a scanner for each call.
class ScannerCases : public testing::TestWithParam<ScanCase> {};

TEST_P(ScannerCases, CutsTheTextIntoTheseTokens)
{
    EXPECT_EQ(scanned(GetParam().source), GetParam().tokens) << "source: " << GetParam().source;
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ScannerCases,
    testing::Values(
        ScanCase{"mov eax, 0FFh ; load", "mov eax , 255 EOL EOF"}, ScanCase{"", "EOF"},
        ScanCase{"_a1_B9 x", "_a1_B9 x EOF"},
        ScanCase{"! # % & ( ) * + , - : < = > [ ] | ~ /", "! # % & ( ) * + , - : < = > [ ] | ~ / EOF"},
        ScanCase{"mov eax, 10 % 3", "mov eax , 10 % 3 EOF"}, ScanCase{"a/b", "a / b EOF"},
        // numbers: suffixes, automatic base, reals, conversions that stop early
        ScanCase{"0x10 010 17q 12h 101b", "16 8 15 18 101 EOF"}, ScanCase{"1.5 .5 2.25e2 .", "1.5f 0.5f 225f 0f EOF"},
        ScanCase{"12AB 1e5 08 0x1Fh 0FFFFFFFFh", "12 1 0 31 -1 EOF"},
        ScanCase{"99999999999 123456789ABCDEFh", "-1 -1 EOF"}, ScanCase{"4_a", "4 _a EOF"},
        // character constants and strings
        ScanCase{"'AB' '\\n' 'A' '''", "16706 10 65 39 EOF"}, ScanCase{"'ABCDE'", "1111704645 EOF"},
        ScanCase{"\"a b\\t\\\"\\?\\\\\" x", "\"a b\t\"?\\\" x EOF"},
        ScanCase{"\"\\a\\b\\f\\n\\r\\v\\'\"", "\"\a\b\f\n\r\v'\" EOF"}, ScanCase{"db \"\nx", "db EOL x EOF"},
        // lines: runs of line breaks collapse, comments eat one break
        ScanCase{"a\n\n\n\nb", "a EOL b EOF"}, ScanCase{"a\r\n\r\nb\n", "a EOL b EOL EOF"},
        ScanCase{"a ; c\r\nb", "a EOL EOL b EOF"}, ScanCase{"a // c\r\nb", "a EOL EOL b EOF"},
        ScanCase{"a ; c\nb", "a EOL b EOF"}, ScanCase{"a ; c", "a EOL EOF"}, ScanCase{"a\n \t \nb", "a EOL EOL b EOF"},
        ScanCase{"a /* x\n y \r\n */ b", "a b EOF"}, ScanCase{"a /*/ x */ b", "a b EOF"}));

// The source is a std::string because some rows build theirs at run time. A plain pointer into
// such a temporary would dangle by the time the test runs.
struct ErrorCase {
    std::string source;
    const char* message;
};

class ScannerErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ScannerErrors, ThrowsThisMessage)
{
    EXPECT_EQ(scanError(GetParam().source), GetParam().message) << "source: " << GetParam().source;
}

// Character constants share the message about the double quotation mark. The hexadecimal prefix is
// accepted only with a small x, so 0X10 fails where 0x10 is 16. The last four rows go just over
// the limit of 256 characters; in the final one the 256 letters still fit and the escape sequence
// is what exceeds it.
INSTANTIATE_TEST_SUITE_P(Lexical, ScannerErrors,
                         testing::Values(ErrorCase{"mov eax, 3g", "Unexpected character in number"},
                                         ErrorCase{"0X10", "Unexpected character in number"},
                                         ErrorCase{"1.5e-3z", "Unexpected character in number"},
                                         ErrorCase{"mov $, 1", "Invalid token '$'"},
                                         ErrorCase{"a @", "Invalid token '@'"},
                                         ErrorCase{"db \"\"\n", "Expected closing double quotation mark"},
                                         ErrorCase{"db \"abc", "Expected closing double quotation mark"},
                                         ErrorCase{"db \"ab\tc\"", "Expected closing double quotation mark"},
                                         ErrorCase{"'abcdef'", "Expected closing double quotation mark"},
                                         ErrorCase{"'ab", "Expected closing double quotation mark"},
                                         ErrorCase{"\"a\\q\"", "Unexpected character following escape sequence"},
                                         ErrorCase{"\"a\\", "Unexpected character following escape sequence"},
                                         ErrorCase{"a /* b\n c", "Unexpected end of file: missing comment delimiter"},
                                         ErrorCase{"a /* b *", "Unexpected end of file: missing comment delimiter"},
                                         ErrorCase{std::string(257, 'i'), "Token too long"},
                                         ErrorCase{std::string(257, '1'), "Token too long"},
                                         ErrorCase{"\"" + std::string(257, 's') + "\"", "Token too long"},
                                         ErrorCase{"\"" + std::string(256, 's') + "\\n\"", "Token too long"}));

// The other side of the limit: one character more and each of these is "Token too long".
TEST(ScannerLimits, AcceptsTokensOfExactly256Characters)
{
    std::string name(256, 'i');
    EXPECT_EQ(scanned(name), name + " EOF");
    // 256 digits that begin with 0 are read as octal, and the leading zeros leave the value 7.
    EXPECT_EQ(scanned(std::string(255, '0') + "7"), "7 EOF");
    std::string text(256, 's');
    // The quotation marks do not count: the source is 258 characters long, the text between them
    // 256.
    EXPECT_EQ(scanned("\"" + text + "\""), "\"" + text + "\" EOF");
}

TEST(ScannerText, TextEndsAtTheFirstNulByte)
{
    // The last two characters would each raise "Invalid token", so reading past the zero byte
    // cannot go unnoticed.
    const char text[] = {'a', '\n', 'b', '\0', '$', '@'};
    Scanner scanner;
    // The size covers all six bytes, so it is the zero byte and not the length that ends the text.
    scanner.scanText(text, sizeof text);
    EXPECT_EQ(describeTokens(scanner), "a EOL b EOF");
}

// Line starts are what the error log echoes.
TEST(ScannerLines, EndsOfLineRememberWhereTheirLineStarts)
{
    // The second line break of the block comment's line lies inside the comment. It makes no end
    // of line token, yet it moves the start of the line on.
    std::string text = "one 1\n  two\r\nx /* c\r\nd */ y\nlast";
    Scanner scanner;
    scanner.scanText(text.data(), text.size());
    std::vector<std::string> starts;
    // The loop stops on the end of file token without visiting it, so its line start is added
    // afterwards.
    for (scanner.rewind(); !scanner.isEndOfFile(); scanner.advance())
        if (scanner.isEndOfLine())
            starts.push_back(scanner.getString());
    starts.push_back(scanner.getString());
    ASSERT_EQ(starts.size(), 4u);
    // Each string runs on to the end of the source, so the first one equals the whole text.
    EXPECT_EQ(starts[0], text);
    EXPECT_EQ(starts[1], "  two\r\nx /* c\r\nd */ y\nlast");
    // The line that ends after y starts within the comment, at "d", and not at "x".
    EXPECT_EQ(starts[2], "d */ y\nlast");
    EXPECT_EQ(starts[3], "last");
    // The end of file also counts as an end of line, so loops that look for the end of a line stop
    // there too.
    EXPECT_TRUE(scanner.isEndOfLine());
    // Compares addresses, not characters: the token points into the scanner's own source text.
    // "last" is four characters long, hence the 4.
    EXPECT_EQ(scanner.getString(), scanner.sourceText() + text.size() - 4);
}

// Asking a token for a value of another kind does not throw. It gives a neutral answer: 0 for a
// number or punctuator, an empty string for text.
TEST(ScannerQueries, AnswerForTheCurrentTokenOnly)
{
    std::string text = "name 7 2.5 \"s\" +\n";
    Scanner scanner;
    scanner.scanText(text.data(), text.size());
    EXPECT_TRUE(scanner.isIdentifier());
    EXPECT_STREQ(scanner.getString(), "name");
    EXPECT_FALSE(scanner.isConstant());
    EXPECT_EQ(scanner.getInteger(), 0);
    scanner.advance();
    EXPECT_TRUE(scanner.isInteger() && scanner.isConstant() && !scanner.isReal());
    EXPECT_EQ(scanner.getInteger(), 7);
    EXPECT_STREQ(scanner.getString(), "");
    scanner.advance();
    EXPECT_TRUE(scanner.isReal() && scanner.isConstant() && !scanner.isInteger());
    EXPECT_EQ(scanner.getReal(), 2.5f);
    scanner.advance();
    EXPECT_TRUE(scanner.isString() && !scanner.isIdentifier());
    EXPECT_STREQ(scanner.getString(), "s");
    scanner.advance();
    EXPECT_TRUE(scanner.isPunctuator() && scanner.isPunctuator('+') && !scanner.isPunctuator('-'));
    EXPECT_EQ(scanner.getPunctuator(), '+');
    EXPECT_FALSE(scanner.isEndOfLine());
    scanner.advance();
    EXPECT_TRUE(scanner.isEndOfLine() && !scanner.isEndOfFile());
    // An end of line is a kind of its own and not a punctuator.
    EXPECT_FALSE(scanner.isPunctuator());
    EXPECT_EQ(scanner.getPunctuator(), 0);
    scanner.advance();
    EXPECT_TRUE(scanner.isEndOfLine() && scanner.isEndOfFile());
}

// Gives each test a fresh list of four names and an end of file token, with the first name as the
// current token.
class ScannerList : public testing::Test {
protected:
    void SetUp() override
    {
        Corvid::setDefaultError("Internal error");
        scanner.scanText(text.data(), text.size());
    }

    // Takes a plain function pointer, so the lambdas passed in cannot capture anything and get the
    // scanner as their argument. Edits and moves made by one action remain for the next one.
    std::string defaultErrorOf(void (*action)(Scanner&))
    {
        try {
            action(scanner);
        } catch (const Corvid::Error& error) {
            return error.getMessage();
        }
        return "no error";
    }

    std::string text = "a b c d";
    Scanner scanner;
};

TEST_F(ScannerList, PeekRemoveAndReplaceEditInPlace)
{
    // The distance counts from the current token, so 2 is "c". The current token stays "a", as the
    // next line checks.
    EXPECT_STREQ(scanner.peek(2)->getString(), "c");
    EXPECT_STREQ(scanner.getString(), "a");
    scanner.advance();
    // Removal begins with the current token: b and c go, and d becomes the current one.
    scanner.remove(2);
    EXPECT_STREQ(scanner.getString(), "d");
    // The test keeps no pointer to the new token and does not delete it: it is handed over to the
    // list.
    scanner.replace(new Corvid::IntegerLiteral(4));
    // The new token has taken over the link to the one after d.
    EXPECT_TRUE(scanner.peek(1)->isEndOfFile());
    EXPECT_EQ(describeTokens(scanner), "a 4 EOF");
}

// The steps build on each other, so their order matters: each one starts from the list and
// position that the one before has left.
TEST_F(ScannerList, RefusesToRunOffTheListOrDropTheEndOfFile)
{
    // From "a" the end of file is at distance 4, so 5 is the first step off the list.
    EXPECT_EQ(defaultErrorOf([](Scanner& s) { s.peek(5); }), "Internal error");
    EXPECT_EQ(defaultErrorOf([](Scanner& s) {
                  // Moves to d. Removing two tokens from there would take the end of file with it.
                  s.advance(3);
                  s.remove(2);
              }),
              "Internal error");
    // The failed call is not undone: d is gone, only the end of file was kept.
    EXPECT_EQ(describeTokens(scanner), "a b c EOF");
    // The current token is the end of file now, and it cannot be replaced either.
    EXPECT_EQ(defaultErrorOf([](Scanner& s) { s.replace(new Corvid::IntegerLiteral(1)); }), "Internal error");
    // Moves off the end of file and then asks for a token. The check does not tell which of the
    // two calls throws.
    EXPECT_EQ(defaultErrorOf([](Scanner& s) {
                  s.advance();
                  s.isIdentifier();
              }),
              "Internal error");
    EXPECT_EQ(defaultErrorOf([](Scanner& s) { s.advance(); }), "Internal error");
}

TEST(ScannerEmpty, QueriesWithoutATokenListThrowTheDefaultError)
{
    // There is no fixture here to set the message, and the check below compares it.
    Corvid::setDefaultError("Internal error");
    Scanner scanner;
    EXPECT_FALSE(scanner.hasTokenList());
    // Unlike the queries about a token's kind, this one reports the missing list as a null pointer
    // and does not throw.
    EXPECT_EQ(scanner.currentToken(), nullptr);
    try {
        scanner.isEndOfLine();
        FAIL() << "no error";
    } catch (const Corvid::Error& error) {
        EXPECT_STREQ(error.getMessage(), "Internal error");
    }
}

// In a directory of its own: other tests write "ShaderLog.txt" in parallel.
using ScannerFile = corvidtest::AssemblerTest;

// A missing file is reported through the log and not by an exception, so callers have to ask
// hasTokenList() afterwards.
TEST_F(ScannerFile, MissingFileIsLoggedAndLeavesNoTokenList)
{
    Scanner scanner;
    scanner.scan("no such source.dat");
    EXPECT_FALSE(scanner.hasTokenList());
    EXPECT_EQ(shaderLog(), "Could not open source file: 'no such source.dat'\n");
}

}  // namespace
