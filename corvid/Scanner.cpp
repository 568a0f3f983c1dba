// The scanner: reading and restoring the source, cutting it into tokens, and the token-list walk.
#include "corvid/Scanner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/LogFile.h"
#include "corvid/Error.h"
#include "corvid/Scrambling.h"
#include "corvid/WholeFile.h"

namespace Corvid {

namespace {

// Reads a source, restores it to clear text, cuts it into a list of tokens, and lets callers walk
// and edit that list at one current position. scan passes the restored bytes to scanText, which
// makes its own copy, frees the old tokens and runs the Cutter to fill a new list ending in an
// end-of-file token. Queries, advance, remove and replace all work on current, so a caller's moves
// affect each later query. Removing or replacing frees tokens, and references to those must not be
// kept.
constexpr std::size_t maximumTokenLength = 256;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isPrintable(char c) { return c >= ' ' && c <= '~'; }
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
// Asked of every character that starts no other token: a table of the set.
struct PunctuatorTable {
    bool member[256] = {};
    PunctuatorTable()
    {
        for (const char* c = "!#%&()*+,-:<=>[]|~"; *c; ++c)
            member[static_cast<unsigned char>(*c)] = true;
    }
};

bool isPunctuatorCharacter(char c)
{
    static const PunctuatorTable table;
    return table.member[static_cast<unsigned char>(c)];
}

int digitValue(char c)
{
    // Letters past F get values from 16 up and everything else 99, so a caller's test against its
    // base stops at both, and at the terminating null as well.
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// Unsigned conversion as the C library does it: base 0 detects "0x" and a
// leading 0, base 16 accepts an optional "0x"; it stops at the first character
// outside the base and saturates at 0xFFFFFFFF. Returns where it stopped.
const char* convertUnsigned(const char* text, int base, uint32_t& value)
{
    const char* p = text;
    // Without a hex digit after the x the prefix does not count, so "0x" alone reads as 0 and
    // stops at the x.
    bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isHexDigit(p[2]);
    if (base == 0)
        base = hexPrefix ? 16 : (p[0] == '0' ? 8 : 10);
    if (base == 16 && hexPrefix)
        p += 2;
    uint64_t total = 0;
    while (digitValue(*p) < base) {
        total = total * base + digitValue(*p);
        // Pinned just above the 32-bit range, the total cannot overflow 64 bits however many
        // digits follow, and it stays recognisable as too large.
        if (total > 0xFFFFFFFFu)
            total = 0x100000000ull;
        ++p;
    }
    value = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
    return p;
}

// Decimal floating point: digits, an optional point and fraction, an optional exponent.
float convertReal(const char* text)
{
    const char* p = text;
    while (isDigit(*p))
        ++p;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            ++p;
    }
    if (*p == 'e' || *p == 'E') {
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        // An e without digits after it is left out, so "2.5e" gives 2.5 and "2.5e3" gives 2500.
        if (isDigit(*exponent)) {
            p = exponent;
            while (isDigit(*p))
                ++p;
        }
    }
    std::string decimal(text, p);
    return std::strtof(decimal.c_str(), nullptr);
}

// Cuts the clear text into tokens; every lexical error throws.
class Cutter {
public:
    Cutter(const char* text, TokenList& list) : p(text), lineStart(text), list(list) {}

    void run()
    {
        for (;;) {
            char c = *p;
            if (c == 0) {
                list.append(new EndOfFile(lineStart));
                return;
            }
            cutOne(c);
        }
    }

private:
    void cutOne(char c)
    {
        if (c == ' ' || c == '\t') {
            ++p;
        } else if (isLineBreak(c)) {
            // A run of breaks gives one token, so blank lines add nothing and CR LF counts once.
            while (isLineBreak(*p))
                ++p;
            appendEndOfLine();
        } else if (c == ';' || (c == '/' && p[1] == '/')) {
            lineComment();
        } else if (c == '/' && p[1] == '*') {
            blockComment();
        } else if (c == '/' || isPunctuatorCharacter(c)) {
            list.append(new Punctuator(c));
            ++p;
        } else if (c == '"') {
            stringLiteral();
        } else if (c == '\'') {
            characterConstant();
        } else if (isLetter(c) || c == '_') {
            identifier();
        } else if (isDigit(c) || c == '.') {
            number();
        } else {
            throw Error("Invalid token '%c'", c);
        }
    }

    void appendEndOfLine()
    {
        // The token keeps the start of the line it ends; p must already be past the break, because
        // the next line starts there.
        list.append(new EndOfLine(lineStart));
        lineStart = p;
    }

    // Consumes a single line-break character only, so CR LF after a comment
    // leaves the LF to start an empty line of its own.
    void lineComment()
    {
        while (*p && !isLineBreak(*p))
            ++p;
        if (*p)
            ++p;
        appendEndOfLine();
    }

    void blockComment()
    {
        // Both opening characters are skipped first, so that the opening star cannot also serve as
        // the closing one.
        p += 2;
        while (!(p[0] == '*' && p[1] == '/')) {
            if (*p == 0)
                throw Error("Unexpected end of file: missing comment delimiter");
            // No line token is added, so code before and after the comment forms one line, whose
            // recorded start moves to the last line the comment reaches.
            if (isLineBreak(*p))
                lineStart = p + 1;
            ++p;
        }
        p += 2;
    }

    void identifier()
    {
        const char* start = p;
        while (isLetter(*p) || isDigit(*p) || *p == '_')
            ++p;
        if (static_cast<std::size_t>(p - start) > maximumTokenLength)
            throw Error("Token too long");
        list.append(new Identifier(start, static_cast<std::size_t>(p - start)));
    }

    void number()
    {
        const char* start = p;
        ++p;
        while (isHexDigit(*p) || *p == 'x' || *p == '.')
            ++p;
        if (static_cast<std::size_t>(p - start) > maximumTokenLength)
            throw Error("Token too long");
        std::string run(start, p);
        // The suffix decides the base: "0FFh" is 255 and "17q" is 15. Without one, base 0 is used,
        // where "0x1F" is 31 and "017" is 15; if that conversion stops at a point, as in "1.5" or
        // ".5", the run is converted again as a real.
        uint32_t value = 0;
        if (*p == 'h') {
            ++p;
            convertUnsigned(run.c_str(), 16, value);
        } else if (*p == 'q') {
            ++p;
            convertUnsigned(run.c_str(), 8, value);
        } else if (isLetter(*p)) {
            throw Error("Unexpected character in number");
        } else if (*convertUnsigned(run.c_str(), 0, value) == '.') {
            list.append(new RealLiteral(convertReal(run.c_str())));
            return;
        }
        list.append(new IntegerLiteral(static_cast<int>(value)));
    }

    // Collects the content of a quoted literal: the first character always,
    // then up to the closing quote, a non-printable character or the limit.
    std::string collect(char quote, std::size_t limit)
    {
        std::string text;
        bool first = true;
        while (first || (isPrintable(*p) && *p != quote && text.size() < limit)) {
            first = false;
            text += *p == '\\' ? escape() : *p++;
            if (text.size() > maximumTokenLength)
                throw Error("Token too long");
        }
        return text;
    }

    char escape()
    {
        static const char* const from = "\"'?\\abfnrtv";
        // The two tables run in parallel: 'n' is at index 7 in the first, and index 7 here holds
        // 10.
        static const char to[] = {'"', '\'', '?', '\\', 7, 8, 12, 10, 13, 9, 11};
        char c = p[1];
        const char* found = c ? std::strchr(from, c) : nullptr;
        if (!found)
            throw Error("Unexpected character following escape sequence");
        p += 2;
        return to[found - from];
    }

    void stringLiteral()
    {
        ++p;
        if (!isPrintable(*p))
            return;
        // The limit is one above the maximum, so that an overlong string reaches the length check
        // in collect instead of being reported as a missing quotation mark.
        std::string text = collect('"', maximumTokenLength + 1);
        if (*p != '"')
            throw Error("Expected closing double quotation mark");
        ++p;
        list.append(new StringLiteral(text.c_str()));
    }

    void characterConstant()
    {
        ++p;
        if (!isPrintable(*p))
            return;
        std::string text = collect('\'', 5);
        if (*p != '\'')
            throw Error("Expected closing double quotation mark");
        ++p;
        uint32_t value = 0;
        // The first character lands highest: 'AB' gives 0x41 shifted left by 8, combined with
        // 0x42, which is 0x4142. The modulo keeps each shift below 32, since shifting a 32-bit
        // value by its full width is undefined.
        for (std::size_t i = 0; i < text.size(); ++i)
            value |= static_cast<uint32_t>(static_cast<unsigned char>(text[i])) << ((8 * (text.size() - 1 - i)) % 32);
        list.append(new IntegerLiteral(static_cast<int>(value)));
    }

    const char* p;
    const char* lineStart;
    TokenList& list;
};

}  // namespace

Scanner::Scanner() : tokens(nullptr), current(nullptr) {}

Scanner::~Scanner() { delete tokens; }

const Token& Scanner::token() const
{
    // The single-token queries below all pass here, so using a scanner that has no tokens or has
    // moved off the list throws instead of reading through a null pointer.
    if (!current || !current->token)
        throwDefaultError();
    return *current->token;
}

bool Scanner::isEndOfLine() const { return token().endsLine(); }
bool Scanner::isEndOfFile() const { return token().endsFile(); }
bool Scanner::isIdentifier() const { return token().names(); }
bool Scanner::isInteger() const { return token().isInteger(); }
bool Scanner::isReal() const { return token().isReal(); }
bool Scanner::isPunctuator(char c) const { return token().isPunctuator(c); }
bool Scanner::isString() const { return token().isString(); }
bool Scanner::isConstant() const { return token().isConstant(); }
const char* Scanner::getString() const { return token().getString(); }
char Scanner::getPunctuator() const { return token().getPunctuator(); }
int Scanner::getInteger() const { return token().getInteger(); }
float Scanner::getReal() const { return token().getReal(); }

uint32_t Scanner::getNameHash() const
{
    const Token& current = token();
    if (!current.names())
        throwDefaultError();
    return static_cast<const Identifier&>(current).hash();
}

void Scanner::scan(const char* fileName)
{
    std::string bytes;
    const FileRead read = readWholeFile(fileName, bytes);
    // On either failure the tokens of an earlier scan stay as they were.
    if (read == FileRead::NOT_OPENED) {
        shaderLog.write("Could not open source file: '%s'\n", fileName);
        return;
    }
    // A directory opens but cannot be read; it is no source, not an empty one.
    if (read == FileRead::NOT_READ) {
        shaderLog.write("Could not read source file: '%s'\n", fileName);
        return;
    }
    restoreSource(bytes.data(), bytes.size());
    scanText(bytes.data(), bytes.size());
}

void Scanner::scanText(const char* clearText, std::size_t length)
{
    // The copy adds a null because the Cutter is given no length; a null within the text therefore
    // ends the scan there.
    std::shared_ptr<char[]> text(new char[length + 1]);
    if (length > 0)
        std::memcpy(text.get(), clearText, length);
    text[length] = '\0';
    // The old tokens go before the old text, because line tokens are built with pointers into it.
    releaseTokens();
    source = std::move(text);
    tokens = new TokenList;
    tokenise();
}

void Scanner::tokenise()
{
    Cutter(source.get(), *tokens).run();
    // This is set only after the cut succeeds: when the Cutter throws, current stays null and the
    // queries throw too.
    current = tokens->first();
}

void Scanner::advance(int n)
{
    for (int i = 0; i < n; ++i) {
        token();
        current = current->next;
    }
}

const Token* Scanner::peek(int n) const
{
    token();
    TokenCell* cell = current;
    for (int i = 0; i < n; ++i) {
        cell = cell->next;
        if (!cell || !cell->token)
            throwDefaultError();
    }
    return cell->token;
}

// The end of file is never removed or replaced: the list must keep ending in it.
void Scanner::remove(int n)
{
    for (int i = 0; i < n; ++i) {
        if (token().isEndOfFile())
            throwDefaultError();
        // The next cell's token moves into the current cell and the next cell is freed, so the
        // cell before needs no relinking: A B C becomes B C, starting at the same cell. Pointers
        // to the next cell are invalid afterwards. The end-of-file test above guarantees that
        // there is a next cell.
        TokenCell* next = current->next;
        delete current->token;
        current->token = next->token;
        current->next = next->next;
        delete next;
    }
}

void Scanner::replace(Token* replacement)
{
    if (!replacement || token().isEndOfFile()) {
        // The replacement belongs to the scanner from the call on, so it is freed here when it is
        // refused.
        delete replacement;
        throwDefaultError();
    }
    delete current->token;
    current->token = replacement;
}

void Scanner::releaseTokens()
{
    delete tokens;
    tokens = nullptr;
    current = nullptr;
}

void Scanner::rewind()
{
    if (!tokens)
        throwDefaultError();
    current = tokens->first();
}

const Token* Scanner::currentToken() const { return current ? current->token : nullptr; }

}  // namespace Corvid
