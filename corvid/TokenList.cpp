// The token list's cells: appended at the end, released without recursion.
#include "corvid/TokenList.h"

namespace Corvid {

TokenList::TokenList() : head(new TokenCell), last(head) {}

TokenList::~TokenList()
{
    while (head) {
        TokenCell* next = head->next;
        delete head->token;
        delete head;
        head = next;
    }
}

void TokenList::append(Token* token)
{
    last->token = token;
    last->next = new TokenCell;
    last = last->next;
}

void removeAfter(TokenCell* cell, int n)
{
    for (int i = 0; i < n; ++i) {
        TokenCell* gone = cell->next;
        cell->next = gone->next;
        delete gone->token;
        delete gone;
    }
}

}  // namespace Corvid
