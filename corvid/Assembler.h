// The run-time assembler's front object: source to linked, callable machine code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "corvid/Encoding.h"
#include "corvid/Error.h"
#include "corvid/ExternalTable.h"
#include "corvid/InstructionSet.h"
#include "corvid/Scanner.h"
#include "corvid/SymbolTable.h"

namespace Corvid {

class CodeBuffer;
class Parser;

// One record of the linked code, for listings.
struct ListingLine {
    uint32_t offset;  // from the start of the code buffer
    std::vector<uint8_t> bytes;
    std::string source;  // the source line, without its line break
};

class Assembler : public Scanner {
public:
    // Reads the stored (scrambled) source file "fileName". Source errors are
    // logged to the shader log and recorded (hasFailed); nothing is thrown.
    explicit Assembler(const char* fileName);

    // Assembles clear text held in memory (tools and tests).
    struct ClearText {
        const char* text;
        std::size_t length;
    };
    explicit Assembler(ClearText source);

    ~Assembler() override;

    static void bindExternal(const char* name, const void* address)
    {
        Corvid::bindExternal(name, address);
    }
    static void defineSymbol(const char* name, int value) { Corvid::defineSymbol(name, value); }

    bool hasFailed() const { return failed; }

    // The first call links the code and returns the address of the label
    // `name` (the code start for nullptr); later calls return that address
    // whatever the name. Link errors throw Corvid::Error.
    void* entryPoint(const char* name);

    // Whether a parsed line defines this label (letter case ignored).
    bool hasLabel(const char* name) const;

    // After linking: one line per instruction record in source order.
    std::vector<ListingLine> listing() const;
    // After linking: the start of the code buffer and the bytes emitted.
    const uint8_t* codeStart() const;
    std::size_t codeSize() const;

private:
    struct Record {
        Encoding encoding;
        const char* line;  // start of its source line, or nullptr
        uint32_t address;  // filled by the link
        uint32_t size;
    };

    void assemble(const char* fileName, const ClearText* text);
    void parseAll();
    void logError(const Error& error);
    const char* currentLineStart() const;
    void link(const char* name);
    uint32_t resolve(const std::string& name,
                     const std::unordered_map<std::string, uint32_t>& labels) const;
    void patch(Record& record, uint32_t target);

    std::unique_ptr<Parser> parser;
    std::vector<Record> instructions;  // ends in the terminator record
    std::unique_ptr<CodeBuffer> code;
    std::size_t emitted = 0;
    void* entry = nullptr;
    bool linked = false;
    bool failed = false;
};

}  // namespace Corvid
