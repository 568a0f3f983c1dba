// Test support: a scanner's token list written as one line of text.
#pragma once

#include <cstdio>
#include <string>

#include "corvid/Scanner.h"

// Identifiers as themselves, integers in signed decimal, reals with an "f",
// strings quoted, punctuators as their character, EOL and EOF as words.
inline std::string describeToken(const Corvid::Token& token)
{
    char number[64];
    if (token.isEndOfFile())
        return "EOF";
    if (token.isEndOfLine())
        return "EOL";
    if (token.isIdentifier())
        return token.getString();
    if (token.isString())
        return std::string("\"") + token.getString() + "\"";
    if (token.isPunctuator())
        return std::string(1, token.getPunctuator());
    if (token.isInteger())
        std::snprintf(number, sizeof number, "%d", token.getInteger());
    else if (token.isReal())
        std::snprintf(number, sizeof number, "%gf", token.getReal());
    else
        return "?";
    return number;
}

// Walks from the first token to the end of file; leaves the position there.
inline std::string describeTokens(Corvid::Scanner& scanner)
{
    std::string text;
    for (scanner.rewind(); scanner.currentToken(); scanner.advance()) {
        if (!text.empty())
            text += ' ';
        text += describeToken(*scanner.currentToken());
        if (scanner.currentToken()->isEndOfFile())
            break;
    }
    return text;
}
