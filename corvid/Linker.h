// The linker of one assembled source: the instruction list, the code buffer, labels, externals and the entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvid/CodeBuffer.h"
#include "corvid/Encoding.h"

namespace Corvid {

// One record of the linked code, for listings.
struct ListingLine {
    uint32_t offset;  // from the start of the code buffer
    std::vector<uint8_t> bytes;
    std::string source;  // the source line, without its line break
};

class Linker {
public:
    // Appends a parsed line's record in source order; `line` is the start of
    // its source line (for listings), or nullptr.
    void append(Encoding encoding, const char* line);

    // The first call links the code and returns the address of the label
    // `name` (the code start for nullptr); later calls return that address
    // whatever the name. Link errors throw Corvid::Error.
    void* entryPoint(const char* name);

    // Whether a record defines this label (letter case ignored).
    bool hasLabel(const char* name) const;

    // After linking: one line per instruction record in source order.
    std::vector<ListingLine> listing() const;
    // After linking: the start of the code buffer and the bytes emitted.
    const uint8_t* codeStart() const { return code ? code->data() : nullptr; }
    std::size_t codeSize() const { return emitted; }

private:
    struct Record {
        Encoding encoding;
        const char* line;  // start of its source line, or nullptr
        uint32_t address;  // filled by the link
        uint32_t size;
    };

    using Labels = std::unordered_map<std::string, uint32_t>;

    void terminate();
    void link(const char* name);
    uint32_t resolve(const std::string& name, const Labels& labels) const;
    void patch(Record& record, uint32_t target);

    std::vector<Record> instructions;  // ends in the terminator record once linked
    std::unique_ptr<CodeBuffer> code;
    std::size_t emitted = 0;
    void* entry = nullptr;
    bool linked = false;
};

}  // namespace Corvid
