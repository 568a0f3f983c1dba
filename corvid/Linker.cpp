// The two-pass linker: sizes, code buffer, label and external resolution, entry point.
#include "corvid/Linker.h"

#include <cstring>

#include "corvid/Encoder.h"
#include "corvid/Error.h"
#include "corvid/ExternalTable.h"
#include "corvid/Names.h"

namespace Corvid {

namespace {

// Larger code than this cannot come from a real source; it only arises from
// reservations such as DD [-1], which must fail cleanly.
constexpr uint64_t maximumCodeSize = 64u << 20;
// Room beyond the first pass's total, because data records may grow once their real addresses are
// known.
constexpr uint64_t spareBytes = 256;

}  // namespace

Linker::Linker(std::shared_ptr<Program> program) : assembled(std::move(program)) {}

void* Linker::entryPoint(const char* name) { return entryPoint(name, externalTable); }

// The flag is set before linking, so a link that threw is not tried again: entry is still null and
// later calls raise the default error.
void* Linker::entryPoint(const char* name, const ExternalTable& externals)
{
    if (linked) {
        if (!entry)
            throwDefaultError();
        return entry;
    }
    linked = true;
    assembled->seal();
    link(name, externals);
    return entry;
}

// Works in three passes over the records: sizes as if the code began at address 0, then final
// addresses inside the allocated buffer, then patching and emission. References are resolved only
// in the last pass, when every label has its address, so forward references need no special case.
void Linker::link(const char* name, const ExternalTable& externals)
{
    const std::vector<Program::Record>& records = assembled->records();
    placements.resize(records.size());
    uint64_t total = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const uint64_t size = sizeAt(records[i].encoding, static_cast<uint32_t>(total));
        placements[i].size = static_cast<uint32_t>(size);
        total += size;
        // Checked after each record, so the total passed to sizeAt as 32 bits is never cut off.
        if (total > maximumCodeSize)
            throw Error("Code too big: more than %u bytes", static_cast<unsigned>(maximumCodeSize));
    }
    code = std::make_unique<CodeBuffer>(static_cast<std::size_t>(total + spareBytes));
    uint8_t* start = code->data();
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start));

    // Addresses at the buffer's final place, where only data records (their
    // alignment) may change size.
    uint64_t offset = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        Placement& placement = placements[i];
        // The address is set before the size, because a data record's size depends on it. Other
        // records keep the size of the first pass.
        placement.address = static_cast<uint32_t>(base + offset);
        if (records[i].encoding.isData())
            placement.size = static_cast<uint32_t>(sizeAt(records[i].encoding, placement.address));
        offset += placement.size;
    }
    // Must come before emission: growth beyond the spare bytes would otherwise be written past the
    // buffer.
    if (offset > code->capacity())
        throwDefaultError();

    void* found = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Encoding& encoding = records[i].encoding;
        const uint32_t address = placements[i].address;
        Encoding::Fields fields = encoding.fields();
        if (encoding.hasReference && !encoding.isData())
            fields = patched(i, resolve(records[i], externals));
        // If several records match the name, the last one becomes the entry point.
        if (name && !encoding.label.empty() && compareNoCase(encoding.label.c_str(), name) == 0)
            found = start + (address - base);
        uint64_t written = emit(encoding, fields, address, start + (address - base));
        // Assigned, not summed: the end of the latest record, which listing() uses to tell written
        // bytes from unwritten ones.
        emitted = static_cast<std::size_t>(address - base + written);
    }
    code->makeExecutable();
    // A missing entry point is reported only after all records are emitted, so unresolved
    // identifiers and jump range errors come first.
    if (found)
        entry = found;
    else if (name)
        throw Error("Entry point '%s' not found", name);
    else
        entry = start;
}

// A label of the program takes precedence over an external of the same name. An external bound to
// zero counts as unresolved.
uint32_t Linker::resolve(const Program::Record& record, const ExternalTable& externals) const
{
    if (record.target != Program::NoLabel)
        return placements[record.target].address;
    const void* external = externals.find(record.encoding.reference.c_str());
    if (!external)
        throw Error("Unresolved identifier '%s'", record.encoding.reference.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(external));
}

// The record's fields with the target's address in place; an absolute
// reference to a label is noted as a field that depends on the code's place.
Encoding::Fields Linker::patched(std::size_t index, uint32_t target)
{
    const Encoding& encoding = assembled->records()[index].encoding;
    const Placement& placement = placements[index];
    Encoding::Fields fields = encoding.fields();
    const uint32_t fieldStart = placement.address - placements.front().address + encoding.displacementOffset();
    CodeAddressField field{fieldStart, 0};
    if (encoding.relative) {
        // The distance runs from the end of the instruction: a 2-byte jump at 0x10 to 0x20 holds
        // 0x20 - 0x12 = 0x0E. The unsigned subtraction wraps, and the cast makes backward jumps
        // negative.
        int32_t distance = static_cast<int32_t>(target - (placement.address + placement.size));
        if (encoding.immediateBytes() <= 1 && (distance < -128 || distance > 127))
            throw Error("Jump offset range too big");
        fields.immediate = distance;
        return fields;
    }
    // The address goes into the displacement when the reference stood in brackets or there is no
    // immediate to take it. It is added to the written displacement, so a written 8 gives target +
    // 8, whereas an immediate is replaced.
    if (encoding.displacementBytes() > 0 && (encoding.referenceInMemory || encoding.immediateBytes() == 0)) {
        fields.displacement = static_cast<int32_t>(static_cast<uint32_t>(fields.displacement) + target);
        field.bytes = encoding.displacementBytes();
    } else if (encoding.immediateBytes() > 0) {
        fields.immediate = static_cast<int32_t>(target);
        // The immediate follows the displacement: with the displacement at offset 2 and 4 bytes
        // long, the immediate starts at 6.
        field.offset += static_cast<uint32_t>(encoding.displacementBytes());
        field.bytes = encoding.immediateBytes();
    }
    // External addresses are left out, since they do not move with the code buffer.
    if (field.bytes > 0 && assembled->records()[index].target != Program::NoLabel)
        selfReferences.push_back(field);
    return fields;
}

// Empty until a link has allocated the buffer. After a link that failed during emission, records
// not yet written still get a line, but without bytes.
std::vector<ListingLine> Linker::listing() const
{
    std::vector<ListingLine> lines;
    if (!code)
        return lines;
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code->data()));
    const std::vector<Program::Record>& records = assembled->records();
    for (std::size_t i = 0; i < records.size() && i < placements.size(); ++i) {
        ListingLine line;
        line.offset = placements[i].address - base;
        const uint8_t* bytes = code->data() + line.offset;
        if (line.offset + placements[i].size <= emitted)
            line.bytes.assign(bytes, bytes + placements[i].size);
        // Stops at the line break or at the end of the text; a record without a line keeps an
        // empty source.
        if (records[i].line)
            line.source.assign(records[i].line, std::strcspn(records[i].line, "\n\r"));
        lines.push_back(std::move(line));
    }
    return lines;
}

// Asks the program, not the placements, so it also works before linking.
bool Linker::hasLabel(const char* name) const { return assembled->labelled(name) != Program::NoLabel; }

}  // namespace Corvid
