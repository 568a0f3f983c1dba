// The run-time assembler's front object: source to linked, callable machine code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvid/Encoding.h"
#include "corvid/Error.h"
#include "corvid/ExternalTable.h"
#include "corvid/InstructionSet.h"
#include "corvid/Linker.h"
#include "corvid/Program.h"
#include "corvid/Scanner.h"
#include "corvid/SymbolTable.h"

namespace Corvid {

class Parser;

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

    // An assembler of the program this one assembled, not linked yet: its
    // first entryPoint links against the externals bound at that moment.
    // Nothing is read, preprocessed or parsed again, and the code it links
    // is the code a new assembler of the same source and symbols would link.
    std::unique_ptr<Assembler> unlinkedCopy() const;

    static void bindExternal(const char* name, const void* address) { Corvid::bindExternal(name, address); }
    static void defineSymbol(const char* name, int value) { Corvid::defineSymbol(name, value); }

    bool hasFailed() const { return failed; }

    // Linking (corvid/Linker.h): the first call links the code and returns
    // the address of the label `name`; later calls return that address.
    void* entryPoint(const char* name) { return linker.entryPoint(name); }
    // The same against a table of the caller's (corvid/Linker.h).
    void* entryPoint(const char* name, const ExternalTable& externals) { return linker.entryPoint(name, externals); }
    bool hasLabel(const char* name) const { return linker.hasLabel(name); }
    std::vector<ListingLine> listing() const { return linker.listing(); }
    const uint8_t* codeStart() const { return linker.codeStart(); }
    std::size_t codeSize() const { return linker.codeSize(); }
    const std::vector<CodeAddressField>& codeAddressFields() const { return linker.codeAddressFields(); }

private:
    Assembler(std::shared_ptr<Program> assembled, bool failed);

    void assemble(const char* fileName, const ClearText* text);
    void parseAll();
    void logError(const Error& error);
    const char* currentLineStart() const;

    std::unique_ptr<Parser> parser;
    std::shared_ptr<Program> program = std::make_shared<Program>();
    Linker linker{program};
    bool failed = false;
};

}  // namespace Corvid
