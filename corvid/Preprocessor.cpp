// The preprocessor: symbol substitution, the folding passes and the conditional directives.
#include "corvid/Preprocessor.h"

#include <cstdint>
#include <string>
#include <vector>

#include "corvid/Error.h"
#include "corvid/Names.h"
#include "corvid/Scanner.h"
#include "corvid/SymbolTable.h"

namespace Corvid {

namespace {

int wrap(int64_t value) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }

float realOf(const Token& t) { return t.isReal() ? t.getReal() : static_cast<float>(t.getInteger()); }

// Arithmetic of passes 2 and 3: integers stay integers, anything else is real.
Token* arithmetic(const Token& a, char op, const Token& b)
{
    if (a.isInteger() && b.isInteger()) {
        int x = a.getInteger(), y = b.getInteger();
        switch (op) {
        case '*': return new IntegerLiteral(wrap(int64_t(x) * y));
        case '/':
            if (y == 0) throw Error("Division by zero in constant expression");
            return new IntegerLiteral(wrap(int64_t(x) / y));
        case '%':
            if (y == 0) throw Error("Remainder by zero in constant expression");
            return new IntegerLiteral(wrap(int64_t(x) % y));
        case '+': return new IntegerLiteral(wrap(int64_t(x) + y));
        default: return new IntegerLiteral(wrap(int64_t(x) - y));
        }
    }
    if (op == '%') return nullptr;
    float x = realOf(a), y = realOf(b);
    switch (op) {
    case '*': return new RealLiteral(x * y);
    case '/': return new RealLiteral(x / y);
    case '+': return new RealLiteral(x + y);
    default: return new RealLiteral(x - y);
    }
}

// Passes 4 to 9: integers only, written with one or two punctuators.
Token* integerOperation(const Token& a, const std::string& op, const Token& b)
{
    if (!a.isInteger() || !b.isInteger()) return nullptr;
    int x = a.getInteger(), y = b.getInteger();
    int result;
    if (op == "<") result = x < y;
    else if (op == "<=") result = x <= y;
    else if (op == ">") result = x > y;
    else if (op == ">=") result = x >= y;
    else if (op == "==") result = x == y;
    else if (op == "!=") result = x != y;
    else if (op == "&") result = x & y;
    else if (op == "|") result = x | y;
    else if (op == "&&") result = x && y;
    else result = x || y;
    return new IntegerLiteral(result);
}

// Operators of each binary pass; two-character ones first so that "<=" is
// not mistaken for "<" followed by a stray "=".
const std::vector<std::vector<std::string>> binaryPasses = {
    {"*", "/", "%"}, {"+", "-"}, {"<=", ">=", "<", ">"}, {"==", "!="}, {"&"}, {"|"}, {"&&"}, {"||"},
};

enum class Level { Active, Waiting, Done, Dead };

constexpr int maximumNesting = 64;

class Preprocessor {
public:
    explicit Preprocessor(Scanner& scanner) : scanner(scanner) {}

    void run()
    {
        if (!scanner.hasTokenList()) throwDefaultError();
        substituteSymbols();
        boundNesting();
        foldConstants();
        applyDirectives();
    }

private:
    const Token& current() const { return *scanner.currentToken(); }

    // The token k cells after the current one, or null past the end of file.
    const Token* ahead(int k) const
    {
        TokenCell* cell = scanner.currentCell();
        for (int i = 0; i < k; ++i) {
            if (cell->token->isEndOfFile()) return nullptr;
            cell = cell->next;
        }
        return cell->token;
    }

    static bool isPunctuator(const Token* t, char c) { return t && t->isPunctuator(c); }
    static bool isConstant(const Token* t) { return t && t->isConstant(); }
    static bool isInteger(const Token* t) { return t && t->isInteger(); }

    // Replaces the current token and the count - 1 after it by one token.
    void collapse(int count, Token* result)
    {
        scanner.remove(count - 1);
        scanner.replace(result);
    }

    // Removes the token k cells after the current one.
    void removeAhead(int k)
    {
        TokenCell* here = scanner.currentCell();
        TokenCell* cell = here;
        for (int i = 0; i < k; ++i) cell = cell->next;
        scanner.setCurrentCell(cell);
        scanner.remove(1);
        scanner.setCurrentCell(here);
    }

    void substituteSymbols()
    {
        for (scanner.rewind(); !current().isEndOfFile(); scanner.advance()) {
            if (!current().isIdentifier()) continue;
            if (const int* value = SymbolTable::find(current().getString()))
                scanner.replace(new IntegerLiteral(*value));
        }
    }

    // Each folding round unwraps one level of parentheses, so the rounds a
    // line needs grow with its nesting: a bound keeps a damaged source from
    // stalling the compile.
    void boundNesting()
    {
        int depth = 0;
        for (scanner.rewind(); !current().isEndOfFile(); scanner.advance()) {
            if (current().isEndOfLine()) depth = 0;
            else if (current().isPunctuator(')') && depth > 0) --depth;
            else if (current().isPunctuator('(') && ++depth > maximumNesting)
                throw Error("Parentheses nested deeper than %d levels", maximumNesting);
        }
    }

    void foldConstants()
    {
        do {
            walk(true, [this] { return foldUnary(); });
            for (const auto& operators : binaryPasses)
                walk(true, [this, &operators] { return foldBinary(operators); });
        } while (unwrapParentheses());
    }

    // Walks the list; a step that folded looks at the same position again.
    template <typename Step>
    void walk(bool skipMemoryReferences, Step step)
    {
        scanner.rewind();
        while (!current().isEndOfFile()) {
            if (skipMemoryReferences && current().isPunctuator('[')) skipMemoryReference();
            else if (!step()) scanner.advance();
        }
    }

    void skipMemoryReference()
    {
        int depth = 0;
        while (!current().isEndOfFile()) {
            if (current().isPunctuator('[')) ++depth;
            else if (current().isPunctuator(']')) --depth;
            scanner.advance();
            if (depth == 0) return;
        }
    }

    bool foldUnary()
    {
        const Token* next = ahead(1);
        if ((current().isPunctuator('~') || current().isPunctuator('!')) && isInteger(next)) {
            int value = next->getInteger();
            collapse(2, new IntegerLiteral(current().isPunctuator('~') ? ~value : !value));
            return true;
        }
        // After an operand a sign is binary and left for pass 3; after an
        // operator, a comma, a parenthesis or a line end it belongs to the number.
        if (current().isConstant() || current().isIdentifier() || current().isString()) return false;
        const Token* operand = ahead(2);
        if (isPunctuator(next, '+') && isConstant(operand)) {
            removeAhead(1);
            return true;
        }
        if (isPunctuator(next, '-') && isConstant(operand)) {
            Token* negated = operand->isInteger() ? static_cast<Token*>(new IntegerLiteral(wrap(-int64_t(operand->getInteger()))))
                                                  : new RealLiteral(-operand->getReal());
            removeAhead(1);
            TokenCell* here = scanner.currentCell();
            scanner.setCurrentCell(here->next);
            scanner.replace(negated);
            scanner.setCurrentCell(here);
            return true;
        }
        return false;
    }

    bool matchesOperator(const std::string& op) const
    {
        for (std::size_t i = 0; i < op.size(); ++i)
            if (!isPunctuator(ahead(1 + i), op[i])) return false;
        return true;
    }

    bool foldBinary(const std::vector<std::string>& operators)
    {
        if (!current().isConstant()) return false;
        for (const std::string& op : operators) {
            if (!matchesOperator(op)) continue;
            int length = static_cast<int>(op.size());
            const Token* b = ahead(1 + length);
            if (!isConstant(b)) return false;
            Token* result = length == 1 && std::string("*/%+-").find(op[0]) != std::string::npos
                                ? arithmetic(current(), op[0], *b)
                                : integerOperation(current(), op, *b);
            if (!result) return false;
            collapse(2 + length, result);
            return true;
        }
        return false;
    }

    // Returns whether any parenthesis was removed.
    bool unwrapParentheses()
    {
        bool changed = false;
        walk(false, [this, &changed] {
            if (!current().isPunctuator('(')) return false;
            if (isPunctuator(ahead(1), ')')) throw Error("Empty parenthesis");
            if (isConstant(ahead(1)) && isPunctuator(ahead(2), ')')) {
                scanner.remove(1);
                removeAhead(1);
                changed = true;
            }
            return false;
        });
        return changed;
    }

    void applyDirectives()
    {
        std::vector<Level> enclosing;
        Level level = Level::Active;
        scanner.rewind();
        for (;;) {
            if (current().isPunctuator('#')) directive(level, enclosing);
            else if (level != Level::Active) clearLine();
            while (!current().isEndOfLine()) scanner.advance();
            if (current().isEndOfFile()) break;
            scanner.advance();
        }
        if (!enclosing.empty()) throw Error("Unexpected end of file: missing #endif");
    }

    void clearLine()
    {
        while (!current().isEndOfLine()) scanner.remove(1);
    }

    void directive(Level& level, std::vector<Level>& enclosing)
    {
        scanner.remove(1);
        if (!current().isIdentifier()) throw Error("Unexpected token following '#'");
        std::string name = current().getString();
        bool elseIf = sameName(name.c_str(), "else") && ahead(1)->isIdentifier() && sameName(ahead(1)->getString(), "if");
        if (sameName(name.c_str(), "if")) {
            scanner.remove(1);
            enclosing.push_back(level);
            level = level == Level::Active ? (condition() ? Level::Active : Level::Waiting) : Level::Dead;
        } else if (sameName(name.c_str(), "elif") || elseIf) {
            if (enclosing.empty())
                throw Error(elseIf ? "#else if without matching #if" : "#elif without matching #if");
            scanner.remove(elseIf ? 2 : 1);
            if (level == Level::Active) level = Level::Done;
            else if (level == Level::Waiting && condition()) level = Level::Active;
        } else if (sameName(name.c_str(), "else")) {
            if (enclosing.empty()) throw Error("#else without matching #if");
            scanner.remove(1);
            if (level == Level::Waiting) level = Level::Active;
            else if (level == Level::Active) level = Level::Done;
        } else if (sameName(name.c_str(), "endif")) {
            if (enclosing.empty()) throw Error("#endif without matching #if");
            scanner.remove(1);
            level = enclosing.back();
            enclosing.pop_back();
        } else {
            throw Error("Unrecognised directive '%s'", name.c_str());
        }
        if (level == Level::Active && !current().isEndOfLine()) throwDefaultError();
        clearLine();
    }

    // A true condition's literal is removed; a false one stays for clearLine.
    bool condition()
    {
        if (current().isPunctuator('+') || current().isPunctuator('-')) scanner.remove(1);
        if (!current().isInteger()) throwDefaultError();
        if (current().getInteger() == 0) return false;
        scanner.remove(1);
        return true;
    }

    Scanner& scanner;
};

}  // namespace

void preprocess(Scanner& scanner) { Preprocessor(scanner).run(); }

}  // namespace Corvid
