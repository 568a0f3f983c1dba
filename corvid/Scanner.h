// The scanner: reads a stored source file, restores its clear text and cuts it into tokens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "corvid/Token.h"
#include "corvid/TokenList.h"

namespace Corvid {

// Base of the Assembler. The preprocessor edits the token list in place
// through the list operations; the parser walks it with the current position
// and the twelve queries, which answer for the current token.
class Scanner {
public:
    Scanner();
    virtual ~Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The queries throw the default error when there is no current token.
    virtual bool isEndOfLine() const;
    virtual bool isEndOfFile() const;
    virtual bool isIdentifier() const;
    virtual bool isInteger() const;
    virtual bool isReal() const;
    virtual bool isPunctuator(char c = 0) const;
    virtual bool isString() const;
    virtual bool isConstant() const;
    virtual const char* getString() const;
    virtual char getPunctuator() const;
    virtual int getInteger() const;
    virtual float getReal() const;
    // The hash of the current identifier's name (Identifier::hash).
    uint32_t getNameHash() const;

    // Reads the stored file. A file that cannot be opened or read is logged
    // to the shader log and leaves no token list; lexical errors throw
    // Corvid::Error.
    void scan(const char* fileName);
    // Cuts an already restored clear text (length bytes, NULs allowed: the
    // first one ends the text, as in a file).
    void scanText(const char* clearText, std::size_t length);

    // List operations; each throws the default error when the current cell
    // holds no token or when it would run off the end of the list.
    void advance(int n = 1);
    const Token* peek(int n = 1) const;
    void remove(int n = 1);
    void replace(Token* token);

    bool hasTokenList() const { return tokens != nullptr; }
    // Releases the token list (the text stays): for when it has been read.
    void releaseTokens();
    // Moves to the first token (the default error without a token list).
    void rewind();
    // The current token, or null when there is none.
    const Token* currentToken() const;
    TokenCell* currentCell() const { return current; }
    void setCurrentCell(TokenCell* cell) { current = cell; }
    const char* sourceText() const { return source.get(); }
    // The same text, for whatever must keep it after the scanner is gone.
    std::shared_ptr<const char[]> sharedSourceText() const { return source; }

private:
    const Token& token() const;
    void tokenise();

    std::shared_ptr<char[]> source;
    TokenList* tokens;
    TokenCell* current;
};

}  // namespace Corvid
