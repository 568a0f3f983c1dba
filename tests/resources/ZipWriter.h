// Test helper: writes small zip archives (.pk3) byte by byte, entries stored uncompressed,
// with every field that a damaged or hostile archive might get wrong open to the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ZipEntry {
    std::string name;
    std::string data;
    uint16_t method = 0;        // 0 stored; other numbers are written as given, data unchanged
    uint16_t flags = 0;         // bit 0: encrypted
    int64_t declaredSize = -1;  // uncompressed size in the headers; -1: the data's size
    bool wrongChecksum = false;
};

class ZipWriter {
public:
    ZipWriter& add(const ZipEntry& entry);
    ZipWriter& add(const std::string& name, const std::string& data);
    std::vector<char> bytes() const;
    void write(const std::string& path) const;

    // Offset of the central directory in bytes().
    std::size_t centralDirectoryOffset() const;

private:
    std::vector<ZipEntry> entries_;
};

uint32_t crc32Of(const std::string& data);
