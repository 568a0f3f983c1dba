// Zip archives for the archive tests.
#include "tests/resources/ZipWriter.h"

#include <fstream>

namespace {

// Zip fields are little-endian: 0x1234 is written as 34 12. Bits above the sixteenth are dropped.
void put16(std::vector<char>& out, uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04, which begin with "PK".
void put32(std::vector<char>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void putText(std::vector<char>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// The fields the local header and the central directory share, from "version needed" on.
void putCommonFields(std::vector<char>& out, const ZipEntry& entry)
{
    // Any negative declaredSize means the real size; other values are cut to 32 bits.
    const uint32_t size = entry.declaredSize < 0 ? static_cast<uint32_t>(entry.data.size())
                                                 : static_cast<uint32_t>(entry.declaredSize);
    put16(out, 20);  // version needed
    put16(out, entry.flags);
    put16(out, entry.method);
    put16(out, 0);     // time
    put16(out, 0x21);  // date: 1980-01-01
    // Flipping one bit guarantees a checksum that differs from the right one.
    put32(out, crc32Of(entry.data) ^ (entry.wrongChecksum ? 1u : 0u));
    // This stays the true byte count even when declaredSize lies, so the entries can still be
    // located.
    put32(out, static_cast<uint32_t>(entry.data.size()));  // compressed size
    put32(out, size);
    put16(out, static_cast<uint32_t>(entry.name.size()));
    put16(out, 0);  // extra field length
}

}  // namespace

// CRC-32 as zip uses it, one bit at a time from the lowest. Empty data gives 0, since the start
// value is simply inverted.
uint32_t crc32Of(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) {
        crc ^= byte;
        // Subtracting the low bit from 0 makes a mask of all ones or all zeros, so the polynomial
        // is applied just when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Entries are kept in call order and duplicate names are not merged. Returning the writer lets
// calls be chained.
ZipWriter& ZipWriter::add(const ZipEntry& entry)
{
    entries_.push_back(entry);
    return *this;
}

ZipWriter& ZipWriter::add(const std::string& name, const std::string& data)
{
    ZipEntry entry;
    entry.name = name;
    entry.data = data;
    return add(entry);
}

// The 30 is the fixed part of a local header: 4 bytes of signature and 26 from putCommonFields. It
// must change together with the layout in bytes().
std::size_t ZipWriter::centralDirectoryOffset() const
{
    std::size_t offset = 0;
    for (const ZipEntry& entry : entries_)
        offset += 30 + entry.name.size() + entry.data.size();
    return offset;
}

std::vector<char> ZipWriter::bytes() const
{
    std::vector<char> out;
    std::vector<uint32_t> offsets;
    for (const ZipEntry& entry : entries_) {
        // Taken before the header is appended, because the central directory must point at the
        // entry's signature.
        offsets.push_back(static_cast<uint32_t>(out.size()));
        put32(out, 0x04034b50);
        putCommonFields(out, entry);
        putText(out, entry.name);
        putText(out, entry.data);
    }
    const uint32_t directoryStart = static_cast<uint32_t>(out.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        put32(out, 0x02014b50);
        put16(out, 20);  // version made by
        putCommonFields(out, entries_[i]);
        put16(out, 0);  // comment length
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offsets[i]);
        putText(out, entries_[i].name);
    }
    // Measured before the end record is appended, as that record is not part of the directory.
    const uint32_t directorySize = static_cast<uint32_t>(out.size()) - directoryStart;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count is written twice: entries on this disk, then entries in total, which are equal in
    // a single-disk archive.
    put16(out, static_cast<uint32_t>(entries_.size()));
    put16(out, static_cast<uint32_t>(entries_.size()));
    put32(out, directorySize);
    put32(out, directoryStart);
    put16(out, 0);  // comment length
    return out;
}

void ZipWriter::write(const std::string& path) const
{
    std::vector<char> data = bytes();
    // Binary mode keeps newline bytes in the data from being translated on platforms that do so.
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}
