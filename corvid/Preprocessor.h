// The preprocessor: symbol substitution, constant folding and conditional directives.
#pragma once

namespace Corvid {

class Scanner;

// Runs the three steps on a freshly scanned token list, in place, and leaves
// the current position at the end of the file. Throws Corvid::Error.
void preprocess(Scanner& scanner);

}  // namespace Corvid
