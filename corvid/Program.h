// An assembled source: its encoded records in source order, linked any number of times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "corvid/Encoding.h"

namespace Corvid {

// Filled while the source is parsed and sealed by its first link; a link
// only reads it, so several linkers may share one program, each linking
// against the externals bound when it links.
class Program {
public:
    static constexpr int32_t NoLabel = -1;

    struct Record {
        Encoding encoding;
        const char* line;  // start of its source line, or nullptr
        // The first record whose label the reference names, or NoLabel (an
        // external, or no reference at all). Set when the program is sealed.
        int32_t target;
    };

    // Appends a parsed line's record; `line` is the start of its source line
    // in `text`, which the program keeps for its listings.
    void append(Encoding encoding, const char* line);
    void keepText(std::shared_ptr<const char[]> sourceText) { text = std::move(sourceText); }
    // Room for this many records, so that appending does not move them.
    void reserve(std::size_t records) { list.reserve(records); }

    // Ends a list with any record in the terminator, one 0xCC byte after the
    // last instruction, and resolves the references to labels. Once only;
    // nothing is appended afterwards.
    void seal();

    const std::vector<Record>& records() const { return list; }
    // The first record with this label (letter case ignored), or NoLabel.
    int32_t labelled(const char* name) const;

private:
    std::vector<Record> list;
    std::shared_ptr<const char[]> text;
    bool sealed = false;
};

}  // namespace Corvid
