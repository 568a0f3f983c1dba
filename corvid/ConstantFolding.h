// The preprocessor's constant folding: infix expressions of literals become single literals.
#pragma once

namespace Corvid {

class Scanner;

// Runs the unary pass, the eight binary passes and the parenthesis pass over
// the token list, again and again until a round unwraps no parenthesis.
// Memory references are left to the parser, except for their parentheses.
// Throws Corvid::Error with the current position on the offending line;
// otherwise the current position is left anywhere.
void foldConstants(Scanner& scanner);

}  // namespace Corvid
