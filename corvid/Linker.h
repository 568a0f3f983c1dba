// The linker of one assembled program: the code buffer, labels, externals and the entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvid/CodeBuffer.h"
#include "corvid/Encoding.h"
#include "corvid/ExternalTable.h"
#include "corvid/Program.h"

namespace Corvid {

// One record of the linked code, for listings.
struct ListingLine {
    uint32_t offset;  // from the start of the code buffer
    std::vector<uint8_t> bytes;
    std::string source;  // the source line, without its line break
};

// A field of the linked code that holds an address inside the code itself.
struct CodeAddressField {
    uint32_t offset;  // from the start of the code buffer
    int bytes;
};

class Linker {
public:
    // Links `program`, which its owner may still append to until the first
    // link seals it. Other linkers may share it.
    explicit Linker(std::shared_ptr<Program> program);

    // The first call links the code against the externals bound at that
    // moment and returns the address of the label `name` (the code start for
    // nullptr); later calls return that address whatever the name. Link
    // errors throw Corvid::Error.
    void* entryPoint(const char* name);
    // The same against the given table instead of the process-wide one. A
    // sealed program shares nothing else, so linkers of it may link at the
    // same time on several threads, each with a table of its own.
    void* entryPoint(const char* name, const ExternalTable& externals);

    // Whether a record defines this label (letter case ignored).
    bool hasLabel(const char* name) const;

    const std::shared_ptr<Program>& program() const { return assembled; }

    // After linking: one line per instruction record in source order.
    std::vector<ListingLine> listing() const;
    // After linking: the start of the code buffer and the bytes emitted.
    const uint8_t* codeStart() const { return code ? code->data() : nullptr; }
    std::size_t codeSize() const { return emitted; }
    // After linking: the fields that depend on where the buffer lies (the
    // absolute references to labels), in code order; every other byte is the
    // same wherever the program is linked against the same externals.
    const std::vector<CodeAddressField>& codeAddressFields() const { return selfReferences; }

private:
    struct Placement {
        uint32_t address;
        uint32_t size;
    };

    void link(const char* name, const ExternalTable& externals);
    uint32_t resolve(const Program::Record& record, const ExternalTable& externals) const;
    Encoding::Fields patched(std::size_t index, uint32_t target);

    std::shared_ptr<Program> assembled;
    std::vector<Placement> placements;  // one per record, filled by the link
    std::unique_ptr<CodeBuffer> code;
    std::vector<CodeAddressField> selfReferences;
    std::size_t emitted = 0;
    void* entry = nullptr;
    bool linked = false;
};

}  // namespace Corvid
