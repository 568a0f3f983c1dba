// Constant folding, line by line: only the lines that hold something to fold are walked, and only
// until they stop changing; the rounds and passes keep their order over the whole source.
#include "corvid/ConstantFolding.h"

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "corvid/Error.h"
#include "corvid/Scanner.h"

namespace Corvid {

namespace {

// Each round unwraps one level of parentheses, so the rounds a line needs
// grow with its nesting: a bound keeps a damaged source from stalling the
// compile.
constexpr int maximumNesting = 64;

int wrap(int64_t value) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

float realOf(const Token& t) { return t.isReal() ? t.getReal() : static_cast<float>(t.getInteger()); }

// An operator of a binary pass: one punctuator, or two in a row ("<=" is "<"
// followed by "=").
struct Spelling {
    char first;
    char second;  // 0 for a one-character operator
};

// Passes 2 and 3: integers stay integers, anything else is real.
Token* arithmetic(const Token& a, char op, const Token& b)
{
    if (a.isInteger() && b.isInteger()) {
        int x = a.getInteger(), y = b.getInteger();
        switch (op) {
        case '*':
            return new IntegerLiteral(wrap(int64_t(x) * y));
        case '/':
            if (y == 0)
                throw Error("Division by zero in constant expression");
            return new IntegerLiteral(wrap(int64_t(x) / y));
        case '%':
            if (y == 0)
                throw Error("Remainder by zero in constant expression");
            return new IntegerLiteral(wrap(int64_t(x) % y));
        case '+':
            return new IntegerLiteral(wrap(int64_t(x) + y));
        default:
            return new IntegerLiteral(wrap(int64_t(x) - y));
        }
    }
    if (op == '%')
        return nullptr;
    float x = realOf(a), y = realOf(b);
    switch (op) {
    case '*':
        return new RealLiteral(x * y);
    case '/':
        return new RealLiteral(x / y);
    case '+':
        return new RealLiteral(x + y);
    default:
        return new RealLiteral(x - y);
    }
}

// Passes 4 to 9: integers only.
Token* integerOperation(const Token& a, Spelling op, const Token& b)
{
    if (!a.isInteger() || !b.isInteger())
        return nullptr;
    int x = a.getInteger(), y = b.getInteger();
    bool result;
    switch (op.first) {
    case '<':
        result = op.second ? x <= y : x < y;
        break;
    case '>':
        result = op.second ? x >= y : x > y;
        break;
    case '=':
        result = x == y;
        break;
    case '!':
        result = x != y;
        break;
    case '&':
        return new IntegerLiteral(op.second ? x && y : x & y);
    default:
        return new IntegerLiteral(op.second ? x || y : x | y);
    }
    return new IntegerLiteral(result);
}

struct BinaryPass {
    Spelling operators[4];
    int count;
};

// In precedence order; two-character operators first, so that "<=" is not
// mistaken for "<" followed by a stray "=".
const BinaryPass binaryPasses[] = {
    {{{'*', 0}, {'/', 0}, {'%', 0}}, 3},
    {{{'+', 0}, {'-', 0}}, 2},
    {{{'<', '='}, {'>', '='}, {'<', 0}, {'>', 0}}, 4},
    {{{'=', '='}, {'!', '='}}, 2},
    {{{'&', 0}}, 1},
    {{{'|', 0}}, 1},
    {{{'&', '&'}}, 1},
    {{{'|', '|'}}, 1},
};

bool isPunctuator(const Token* t, char c) { return t && t->punctuation() == c; }
bool isConstant(const Token* t) { return t && t->isNumber(); }
bool isInteger(const Token* t) { return t && t->kind() == Token::Kind::Integer; }

// The token k cells after `cell`, or null past the end of the file.
const Token* after(TokenCell* cell, int k)
{
    for (int i = 0; i < k; ++i) {
        if (cell->token->endsFile())
            return nullptr;
        cell = cell->next;
    }
    return cell->token;
}

void replaceToken(TokenCell* cell, Token* token)
{
    delete cell->token;
    cell->token = token;
}

// The cell's token and the count - 1 after it become one token.
void collapse(TokenCell* cell, int count, Token* result)
{
    removeAfter(cell, count - 1);
    replaceToken(cell, result);
}

// From a "[" to the token after its matching "]" (or the end of the file).
TokenCell* skipMemoryReference(TokenCell* cell)
{
    int depth = 0;
    while (!cell->token->endsFile()) {
        const char c = cell->token->punctuation();
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        cell = cell->next;
        if (depth == 0)
            break;
    }
    return cell;
}

// The pass's step at one cell: whether it folded there (the walk then looks
// at the same cell again).
bool foldUnary(TokenCell* cell)
{
    const Token& current = *cell->token;
    const Token* next = after(cell, 1);
    const char c = current.punctuation();
    if ((c == '~' || c == '!') && isInteger(next)) {
        int value = next->getInteger();
        collapse(cell, 2, new IntegerLiteral(c == '~' ? ~value : !value));
        return true;
    }
    // After an operand a sign is binary and left for pass 3; after an
    // operator, a comma, a parenthesis or a line end it belongs to the number.
    if (current.isNumber() || current.names() || current.kind() == Token::Kind::String)
        return false;
    const Token* operand = after(cell, 2);
    if (isPunctuator(next, '+') && isConstant(operand)) {
        removeAfter(cell, 1);
        return true;
    }
    if (isPunctuator(next, '-') && isConstant(operand)) {
        Token* negated = operand->isInteger()
                             ? static_cast<Token*>(new IntegerLiteral(wrap(-int64_t(operand->getInteger()))))
                             : new RealLiteral(-operand->getReal());
        removeAfter(cell, 1);
        replaceToken(cell->next, negated);
        return true;
    }
    return false;
}

bool foldBinary(TokenCell* cell, const BinaryPass& pass)
{
    const Token& a = *cell->token;
    if (!a.isNumber())
        return false;
    for (int i = 0; i < pass.count; ++i) {
        Spelling op = pass.operators[i];
        if (!isPunctuator(after(cell, 1), op.first))
            continue;
        int length = 1;
        if (op.second) {
            if (!isPunctuator(after(cell, 2), op.second))
                continue;
            length = 2;
        }
        const Token* b = after(cell, 1 + length);
        if (!isConstant(b))
            return false;
        bool arithmeticOperator = length == 1 && std::strchr("*/%+-", op.first) != nullptr;
        Token* result = arithmeticOperator ? arithmetic(a, op.first, *b) : integerOperation(a, op, *b);
        if (!result)
            return false;
        collapse(cell, 2 + length, result);
        return true;
    }
    return false;
}

// A stretch of the list that the passes walk on their own: from the end of
// line before a line (or the first token) to the next end of line outside a
// memory reference. No pattern reaches across an end of line, so what a pass
// does on one stretch does not depend on the others.
struct Stretch {
    TokenCell* start;
    TokenCell* end;  // the start of the next stretch, or the end of the file
    bool changed;
};

class Folder {
public:
    explicit Folder(Scanner& scanner) : scanner(scanner) {}

    void run()
    {
        findFoldableStretches();
        bool unwrapped;
        do {
            for (Stretch& stretch : stretches)
                stretch.changed = false;
            walkAll(true, [](TokenCell* cell, Stretch&) { return foldUnary(cell); });
            for (const BinaryPass& pass : binaryPasses)
                walkAll(true, [&pass](TokenCell* cell, Stretch&) { return foldBinary(cell, pass); });
            unwrapped = false;
            walkAll(false, [&unwrapped](TokenCell* cell, Stretch& stretch) {
                if (unwrapParenthesis(cell))
                    stretch.changed = unwrapped = true;
                return false;
            });
            // A stretch that a whole round left alone stays so in every later one.
            std::size_t kept = 0;
            for (const Stretch& stretch : stretches)
                if (stretch.changed)
                    stretches[kept++] = stretch;
            stretches.resize(kept);
        } while (unwrapped);
    }

private:
    // Keeps only the stretches with a punctuator that some pass folds: the
    // others are left as they are by every pass. Inside a memory reference
    // only parentheses count, and a reference that stays open past its line
    // joins the following lines to its stretch, as the passes skip it whole.
    // The same walk bounds the nesting of parentheses on each line.
    void findFoldableStretches()
    {
        TokenCell* start = first();
        bool foldable = false;
        int depth = 0;    // of the memory reference being skipped
        int nesting = 0;  // of parentheses on the line
        for (TokenCell* cell = start;; cell = cell->next) {
            const Token& t = *cell->token;
            char c = t.punctuation();
            if (c == 0) {
                if (!t.endsLine())
                    continue;
                nesting = 0;
                if (t.endsFile()) {
                    if (foldable)
                        stretches.push_back({start, cell, false});
                    return;
                }
                if (depth > 0 || cell == start)
                    continue;
                if (foldable)
                    stretches.push_back({start, cell, false});
                start = cell;
                foldable = false;
                continue;
            }
            if (c == '(') {
                foldable = true;
                if (++nesting > maximumNesting) {
                    scanner.setCurrentCell(cell);
                    throw Error("Parentheses nested deeper than %d levels", maximumNesting);
                }
            } else if (c == ')' && nesting > 0) {
                --nesting;
            }
            if (depth > 0) {
                if (c == '[')
                    ++depth;
                else if (c == ']')
                    --depth;
            } else if (c == '[') {
                depth = 1;
            } else if (std::strchr("+-*/%<>=!&|~", c)) {
                foldable = true;
            }
        }
    }

    // One pass over every stretch in list order; an error leaves the current
    // position where it arose.
    template <typename Step>
    void walkAll(bool skipMemoryReferences, Step step)
    {
        for (Stretch& stretch : stretches) {
            TokenCell* cell = stretch.start;
            try {
                while (cell != stretch.end && !cell->token->endsFile()) {
                    if (skipMemoryReferences && cell->token->punctuation() == '[')
                        cell = skipMemoryReference(cell);
                    else if (step(cell, stretch))
                        stretch.changed = true;
                    else
                        cell = cell->next;
                }
            } catch (const Error&) {
                scanner.setCurrentCell(cell);
                throw;
            }
        }
    }

    // The parenthesis pass, which also looks inside memory references.
    static bool unwrapParenthesis(TokenCell* cell)
    {
        if (cell->token->punctuation() != '(')
            return false;
        const Token* next = after(cell, 1);
        if (isPunctuator(next, ')'))
            throw Error("Empty parenthesis");
        if (!isConstant(next) || !isPunctuator(after(cell, 2), ')'))
            return false;
        std::swap(cell->token, cell->next->token);
        removeAfter(cell, 2);
        return true;
    }

    TokenCell* first()
    {
        scanner.rewind();
        return scanner.currentCell();
    }

    Scanner& scanner;
    std::vector<Stretch> stretches;
};

}  // namespace

void foldConstants(Scanner& scanner) { Folder(scanner).run(); }

}  // namespace Corvid
