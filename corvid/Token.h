// The assembler's tokens: an abstract Token with twelve queries and one class per kind.
#pragma once

#include <string>

#include "corvid/SmallBlocks.h"

namespace Corvid {

// Every query of the base answers false, empty text, 0 or 0.0; each kind
// overrides the ones that describe it.
class Token : public SmallBlockAllocated {
public:
    virtual ~Token();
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
};

class Identifier : public Token {
public:
    explicit Identifier(const char* name);
    bool isIdentifier() const override;
    const char* getString() const override;

private:
    std::string name;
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

private:
    char character;
};

// Remembers where in the source text the line it ends begins, so that an
// error can echo that line; getString returns that position.
class EndOfLine : public Token {
public:
    explicit EndOfLine(const char* lineStart);
    bool isEndOfLine() const override;
    const char* getString() const override;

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
