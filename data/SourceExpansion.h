// The clear scanline source is written with named constants and shared blocks; expanding it gives the
// plain assembler dialect that is stored as Microcode.dat.
#pragma once

#include <stdexcept>
#include <string>

namespace SourceExpansion {

// A fault in the clear source, with the number of the line (from 1) where it was found.
class Error : public std::runtime_error {
public:
    Error(int line, const std::string& message);
    int line() const { return line_; }

private:
    int line_;
};

// Lines whose first non-blank character is '%' are directives (a comment may end them) and are not
// copied:
//   %define NAME expression        an integer (decimal or 0...h hexadecimal, + - * and parentheses
//                                  over numbers and names defined before)
//   %block NAME(p1, p2, ...)       the lines up to %endblock, kept for %insert
//   %insert NAME(a1, a2, ...)      the block's lines with each parameter replaced by its argument,
//                                  expanded in turn (blocks may insert earlier blocks)
// In every other line, outside comments and quotes, each defined name (letter case counts) becomes
// its decimal value. The lines of a block replace its %insert line, comments included.
std::string expand(const std::string& clear);

}  // namespace SourceExpansion
