// The assembler's tokens: an abstract Token with twelve queries and one class per kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvid/SmallBlocks.h"

namespace Corvid {

// Every query of the base answers false, empty text, 0 or 0.0; each kind
// overrides the ones that describe it.
class Token : public SmallBlockAllocated {
public:
    // What the kind queries answer, held in the token itself as well, for the
    // walks that ask it of every token of a source without a virtual call.
    enum class Kind : unsigned char { None, Identifier, Integer, Real, String, Punctuator, EndOfLine, EndOfFile };

    Token() = default;
    virtual ~Token();

    Kind kind() const { return tokenKind; }
    // isEndOfLine(), isEndOfFile(), isIdentifier() and getPunctuator() (0 for
    // every other kind) without the call.
    bool endsLine() const { return tokenKind >= Kind::EndOfLine; }
    bool endsFile() const { return tokenKind == Kind::EndOfFile; }
    bool names() const { return tokenKind == Kind::Identifier; }
    bool isNumber() const { return tokenKind == Kind::Integer || tokenKind == Kind::Real; }
    char punctuation() const { return character; }

    virtual bool isEndOfLine() const;
    virtual bool isEndOfFile() const;
    virtual bool isIdentifier() const;
    virtual bool isInteger() const;
    virtual bool isReal() const;
    // c == 0 asks for any punctuator.
    virtual bool isPunctuator(char c = 0) const;
    virtual bool isString() const;
    // Integer or real literal.
    virtual bool isConstant() const;
    virtual const char* getString() const;
    virtual char getPunctuator() const;
    virtual int getInteger() const;
    virtual float getReal() const;

protected:
    Token(Kind kind, char character = 0) : tokenKind(kind), character(character) {}

private:
    Kind tokenKind = Kind::None;
    char character = 0;  // of a punctuator
};

class Identifier : public Token {
public:
    explicit Identifier(const char* name);
    Identifier(const char* name, std::size_t length);
    bool isIdentifier() const override;
    const char* getString() const override;
    // foldedHash of the name (corvid/Names.h), taken once for every lookup.
    uint32_t hash() const { return nameHash; }

private:
    std::string name;
    uint32_t nameHash;
};

class IntegerLiteral : public Token {
public:
    explicit IntegerLiteral(int value);
    bool isInteger() const override;
    bool isConstant() const override;
    int getInteger() const override;

private:
    int value;
};

class RealLiteral : public Token {
public:
    explicit RealLiteral(float value);
    bool isReal() const override;
    bool isConstant() const override;
    float getReal() const override;

private:
    float value;
};

// Holds the text with its escape sequences already resolved.
class StringLiteral : public Token {
public:
    explicit StringLiteral(const char* text);
    bool isString() const override;
    const char* getString() const override;

private:
    std::string text;
};

class Punctuator : public Token {
public:
    explicit Punctuator(char character);
    bool isPunctuator(char c = 0) const override;
    char getPunctuator() const override;
};

// Remembers where in the source text the line it ends begins, so that an
// error can echo that line; getString returns that position.
class EndOfLine : public Token {
public:
    explicit EndOfLine(const char* lineStart);
    bool isEndOfLine() const override;
    const char* getString() const override;

protected:
    EndOfLine(const char* lineStart, Kind kind);

private:
    const char* lineStart;
};

// Also an end of line: it ends the last line of the text.
class EndOfFile : public EndOfLine {
public:
    explicit EndOfFile(const char* lineStart);
    bool isEndOfFile() const override;
};

}  // namespace Corvid
