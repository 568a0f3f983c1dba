// The preprocessor: symbol substitution, then constant folding (corvid/ConstantFolding.h), then the conditional
// directives.
#include "corvid/Preprocessor.h"

#include <cstdint>
#include <string>
#include <vector>

#include "corvid/ConstantFolding.h"
#include "corvid/Error.h"
#include "corvid/Names.h"
#include "corvid/Scanner.h"
#include "corvid/SymbolTable.h"

namespace Corvid {

namespace {

// Edits a scanned token list in place in three passes: known symbols become integers, constant
// expressions are folded, and conditional directives drop the lines that do not apply. The order
// matters, because folding needs the numbers that replaced the names, and a directive's condition
// must already be one integer. In the last pass a level governs the current lines: Active keeps
// them, Waiting has not found a true branch, Done has already had one, and Dead lies inside a
// dropped block. Enclosing levels wait on a stack until #endif.
enum class Level { Active, Waiting, Done, Dead };

class Preprocessor {
public:
    explicit Preprocessor(Scanner& scanner) : scanner(scanner) {}

    void run()
    {
        if (!scanner.hasTokenList())
            throwDefaultError();
        substituteSymbols();
        foldConstants(scanner);
        applyDirectives();
    }

private:
    const Token& current() const { return *scanner.currentToken(); }

    // The token k cells after the current one, or null past the end of file.
    const Token* ahead(int k) const
    {
        TokenCell* cell = scanner.currentCell();
        for (int i = 0; i < k; ++i) {
            if (cell->token->endsFile())
                return nullptr;
            cell = cell->next;
        }
        return cell->token;
    }

    // Walks the cells themselves: every token of the source passes here.
    void substituteSymbols()
    {
        scanner.rewind();
        for (TokenCell* cell = scanner.currentCell(); !cell->token->endsFile(); cell = cell->next) {
            if (!cell->token->names())
                continue;
            const auto& name = static_cast<const Identifier&>(*cell->token);
            if (const int* value = SymbolTable::find(name.getString(), name.hash())) {
                // The cell stays and only its token is swapped; name refers to the freed token and
                // must not be used after this.
                delete cell->token;
                cell->token = new IntegerLiteral(*value);
            }
        }
    }

    void applyDirectives()
    {
        std::vector<Level> enclosing;
        Level level = Level::Active;
        scanner.rewind();
        for (;;) {
            if (current().punctuation() == '#')
                directive(level, enclosing);
            else if (level != Level::Active)
                clearLine();
            TokenCell* cell = scanner.currentCell();
            while (!cell->token->endsLine())
                cell = cell->next;
            scanner.setCurrentCell(cell);
            if (cell->token->endsFile())
                break;
            scanner.advance();
        }
        if (!enclosing.empty())
            throw Error("Unexpected end of file: missing #endif");
    }

    void clearLine()
    {
        while (!current().endsLine())
            scanner.remove(1);
    }

    void directive(Level& level, std::vector<Level>& enclosing)
    {
        scanner.remove(1);
        if (!current().isIdentifier())
            throw Error("Unexpected token following '#'");
        // A copy is needed, since the removals below free the token that holds the text.
        std::string name = current().getString();
        // An identifier is never the end of file, so ahead(1) is not null here.
        bool elseIf = sameName(name.c_str(), "else") && ahead(1)->isIdentifier() &&
                      sameName(ahead(1)->getString(), "if");
        if (sameName(name.c_str(), "if")) {
            scanner.remove(1);
            enclosing.push_back(level);
            // Inside a dropped block the condition is not read, and #elif and #else leave Dead
            // unchanged, so no branch of the nested #if can become active.
            level = level == Level::Active ? (condition() ? Level::Active : Level::Waiting) : Level::Dead;
        } else if (sameName(name.c_str(), "elif") || elseIf) {
            if (enclosing.empty())
                throw Error(elseIf ? "#else if without matching #if" : "#elif without matching #if");
            scanner.remove(elseIf ? 2 : 1);
            // For "#if 0", "#elif 1", "#else" the level goes Waiting, Active, Done. After a branch
            // has been taken, later conditions are not evaluated at all.
            if (level == Level::Active)
                level = Level::Done;
            else if (level == Level::Waiting && condition())
                level = Level::Active;
        } else if (sameName(name.c_str(), "else")) {
            if (enclosing.empty())
                throw Error("#else without matching #if");
            scanner.remove(1);
            if (level == Level::Waiting)
                level = Level::Active;
            else if (level == Level::Active)
                level = Level::Done;
        } else if (sameName(name.c_str(), "endif")) {
            if (enclosing.empty())
                throw Error("#endif without matching #if");
            scanner.remove(1);
            level = enclosing.back();
            enclosing.pop_back();
        } else {
            throw Error("Unrecognised directive '%s'", name.c_str());
        }
        // Leftover tokens are an error only where the level is now Active; elsewhere clearLine
        // drops them, including conditions that were not read.
        if (level == Level::Active && !current().isEndOfLine())
            throwDefaultError();
        clearLine();
    }

    // A true condition's literal is removed; a false one stays for clearLine.
    bool condition()
    {
        // Only zero or not zero counts, so a leading sign changes nothing and is dropped.
        if (current().isPunctuator('+') || current().isPunctuator('-'))
            scanner.remove(1);
        if (!current().isInteger())
            throwDefaultError();
        if (current().getInteger() == 0)
            return false;
        scanner.remove(1);
        return true;
    }

    Scanner& scanner;
};

}  // namespace

void preprocess(Scanner& scanner) { Preprocessor(scanner).run(); }

}  // namespace Corvid
