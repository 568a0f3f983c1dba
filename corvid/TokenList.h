// The scanner's token list: singly linked cells that end in one cell without a token.
#pragma once

#include "corvid/SmallBlocks.h"
#include "corvid/Token.h"

namespace Corvid {

struct TokenCell : SmallBlockAllocated {
    Token* token = nullptr;  // owned; absent only in the last cell
    TokenCell* next = nullptr;
};

class TokenList {
public:
    TokenList();
    ~TokenList();
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;

    TokenCell* first() const { return head; }
    // The token goes into the empty last cell, and a new empty cell follows it.
    void append(Token* token);

private:
    TokenCell* head;
    TokenCell* last;
};

// Deletes the n cells after `cell` with their tokens; the list's last cell
// must not be among them.
void removeAfter(TokenCell* cell, int n);

}  // namespace Corvid
