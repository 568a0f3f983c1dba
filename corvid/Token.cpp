// The queries of the token kinds.
#include "corvid/Token.h"

#include "corvid/Names.h"

namespace Corvid {

// Token lists delete through a Token pointer; the virtual destructor hands operator delete the
// size of the actual kind, which picks the free list the block returns to.
Token::~Token() = default;
bool Token::isEndOfLine() const { return false; }
bool Token::isEndOfFile() const { return false; }
bool Token::isIdentifier() const { return false; }
bool Token::isInteger() const { return false; }
bool Token::isReal() const { return false; }
bool Token::isPunctuator(char) const { return false; }
bool Token::isString() const { return false; }
bool Token::isConstant() const { return false; }
const char* Token::getString() const { return ""; }
char Token::getPunctuator() const { return 0; }
int Token::getInteger() const { return 0; }
float Token::getReal() const { return 0.0f; }

Identifier::Identifier(const char* name) : Token(Kind::Identifier), name(name), nameHash(foldedHash(name)) {}
// Here name need not end in a NUL, so the hash is taken from the member copy; that needs name
// declared before nameHash in the class.
Identifier::Identifier(const char* name, std::size_t length)
    : Token(Kind::Identifier), name(name, length), nameHash(foldedHash(this->name.c_str()))
{
}
bool Identifier::isIdentifier() const { return true; }
const char* Identifier::getString() const { return name.c_str(); }

IntegerLiteral::IntegerLiteral(int value) : Token(Kind::Integer), value(value) {}
bool IntegerLiteral::isInteger() const { return true; }
// Constants are not converted: an IntegerLiteral of 3 answers 0.0 to getReal, so ask isInteger or
// isReal first.
bool IntegerLiteral::isConstant() const { return true; }
int IntegerLiteral::getInteger() const { return value; }

RealLiteral::RealLiteral(float value) : Token(Kind::Real), value(value) {}
bool RealLiteral::isReal() const { return true; }
bool RealLiteral::isConstant() const { return true; }
float RealLiteral::getReal() const { return value; }

// The copy stops at the first NUL in text.
StringLiteral::StringLiteral(const char* text) : Token(Kind::String), text(text) {}
bool StringLiteral::isString() const { return true; }
const char* StringLiteral::getString() const { return text.c_str(); }

Punctuator::Punctuator(char character) : Token(Kind::Punctuator, character) {}
bool Punctuator::isPunctuator(char c) const { return c == 0 || c == punctuation(); }
char Punctuator::getPunctuator() const { return punctuation(); }

EndOfLine::EndOfLine(const char* lineStart) : EndOfLine(lineStart, Kind::EndOfLine) {}
// Keeps only the pointer, so the source text must outlive the token.
EndOfLine::EndOfLine(const char* lineStart, Kind kind) : Token(kind), lineStart(lineStart) {}
bool EndOfLine::isEndOfLine() const { return true; }
const char* EndOfLine::getString() const { return lineStart; }

// Inherits isEndOfLine, so both end queries answer true; test isEndOfFile to tell the two apart.
// Kind::EndOfFile must stay after Kind::EndOfLine for endsLine to agree.
EndOfFile::EndOfFile(const char* lineStart) : EndOfLine(lineStart, Kind::EndOfFile) {}
bool EndOfFile::isEndOfFile() const { return true; }

}  // namespace Corvid
