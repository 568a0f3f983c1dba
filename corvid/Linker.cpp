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
constexpr uint64_t spareBytes = 256;

}  // namespace

void Linker::append(Encoding encoding, const char* line) { instructions.push_back({std::move(encoding), line, 0, 0}); }

// A list with any record ends in a terminator, one 0xCC byte after the last
// instruction.
void Linker::terminate()
{
    if (instructions.empty())
        return;
    Encoding terminator;
    terminator.opcode = 0xCC;
    terminator.present = Encoding::OpcodePresent;
    instructions.push_back({terminator, nullptr, 0, 0});
}

void* Linker::entryPoint(const char* name)
{
    if (linked) {
        if (!entry)
            throwDefaultError();
        return entry;
    }
    linked = true;
    terminate();
    link(name);
    return entry;
}

void Linker::link(const char* name)
{
    uint64_t total = 0;
    for (const Record& record : instructions) {
        total += emit(record.encoding, static_cast<uint32_t>(total), nullptr);
        if (total > maximumCodeSize)
            throw Error("Code too big: more than %u bytes", static_cast<unsigned>(maximumCodeSize));
    }
    code = std::make_unique<CodeBuffer>(static_cast<std::size_t>(total + spareBytes));
    uint8_t* start = code->data();
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start));

    // Addresses at the buffer's final place; the first record with a label wins.
    Labels labels;
    uint64_t offset = 0;
    for (Record& record : instructions) {
        record.address = static_cast<uint32_t>(base + offset);
        record.size = static_cast<uint32_t>(emit(record.encoding, record.address, nullptr));
        offset += record.size;
        if (!record.encoding.label.empty())
            labels.emplace(foldedName(record.encoding.label), record.address);
    }
    if (offset > code->capacity())
        throwDefaultError();

    void* found = nullptr;
    for (Record& record : instructions) {
        Encoding& encoding = record.encoding;
        if (encoding.hasReference && !encoding.isData())
            patch(record, resolve(encoding.reference, labels));
        if (name && !encoding.label.empty() && compareNoCase(encoding.label.c_str(), name) == 0)
            found = start + (record.address - base);
        uint64_t written = emit(encoding, record.address, start + (record.address - base));
        emitted = static_cast<std::size_t>(record.address - base + written);
    }
    code->makeExecutable();
    if (found)
        entry = found;
    else if (name)
        throw Error("Entry point '%s' not found", name);
    else
        entry = start;
}

uint32_t Linker::resolve(const std::string& name, const Labels& labels) const
{
    auto label = labels.find(foldedName(name));
    if (label != labels.end())
        return label->second;
    const void* external = externalTable.find(name.c_str());
    if (!external)
        throw Error("Unresolved identifier '%s'", name.c_str());
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(external));
}

void Linker::patch(Record& record, uint32_t target)
{
    Encoding& encoding = record.encoding;
    if (encoding.relative) {
        int32_t distance = static_cast<int32_t>(target - (record.address + record.size));
        if (encoding.immediateBytes() <= 1 && (distance < -128 || distance > 127))
            throw Error("Jump offset range too big");
        encoding.immediate = distance;
    } else if (encoding.referenceInMemory && encoding.displacementBytes() > 0) {
        encoding.displacement = static_cast<int32_t>(static_cast<uint32_t>(encoding.displacement) + target);
    } else if (encoding.immediateBytes() > 0) {
        encoding.immediate = static_cast<int32_t>(target);
    } else if (encoding.displacementBytes() > 0) {
        encoding.displacement = static_cast<int32_t>(static_cast<uint32_t>(encoding.displacement) + target);
    }
}

std::vector<ListingLine> Linker::listing() const
{
    std::vector<ListingLine> lines;
    if (!code)
        return lines;
    uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code->data()));
    for (const Record& record : instructions) {
        ListingLine line;
        line.offset = record.address - base;
        const uint8_t* bytes = code->data() + line.offset;
        if (line.offset + record.size <= emitted)
            line.bytes.assign(bytes, bytes + record.size);
        if (record.line)
            line.source.assign(record.line, std::strcspn(record.line, "\n\r"));
        lines.push_back(std::move(line));
    }
    return lines;
}

bool Linker::hasLabel(const char* name) const
{
    for (const Record& record : instructions) {
        if (!record.encoding.label.empty() && compareNoCase(record.encoding.label.c_str(), name) == 0)
            return true;
    }
    return false;
}

}  // namespace Corvid
