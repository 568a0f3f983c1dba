// A binary file opened for reading by its absolute path. Names under a mounted data directory
// go through its lookup (resources/DataMount.h): found in any letter case or inside an archive.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "resources/String.h"

struct DataFile;

class File {
public:
    static constexpr int PathCapacity = 512;

    File() = default;
    // Opens at once; see open.
    explicit File(const char* name);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Resolves the name against the current directory into the path buffer and opens it for
    // reading ("rb"). Only a regular file opens. On failure logs "Unable to open file: " with
    // the absolute path and throws the integer 0.
    void open(const char* name);
    void close();

    String path() const { return String(path_); }
    std::FILE* handle() const { return handle_; }

    // Length of the file in bytes, or -1 when it cannot be determined.
    long size() const;

    // The whole file plus a zero byte: reads the file's full length from the current
    // position, so it is meant for a file nothing has been read from yet (after an earlier
    // read too few bytes arrive and the result is null). Null for an empty file or a short
    // read. length receives the byte count.
    std::unique_ptr<char[]> readAll(long* length = nullptr);

private:
    [[noreturn]] void fail();
    void openRegularFile();
    // An archive entry is read whole and streamed from memory.
    void openInMemory(const DataFile& file);

    std::FILE* handle_ = nullptr;
    std::vector<char> memory_;
    bool inMemory_ = false;
    char path_[PathCapacity] = {};
};

// True when the path names a regular file that can be opened for reading; a folder is not a file.
bool fileExists(const char* path);

// Writes the absolute, normalised form of name (relative to the current
// directory) into buffer; false when it does not fit in capacity bytes.
bool absolutePath(const char* name, char* buffer, std::size_t capacity);
