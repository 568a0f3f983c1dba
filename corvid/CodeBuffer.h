// Memory for linked machine code: written while read/write, then switched to read/execute.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Corvid {

class CodeBuffer {
public:
    // Throws the default error when the memory cannot be mapped.
    explicit CodeBuffer(std::size_t capacity);
    ~CodeBuffer();
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;

    uint8_t* data() const { return memory; }
    std::size_t capacity() const { return size; }

    // Never writable and executable at once: after this the bytes are final.
    void makeExecutable();

private:
    uint8_t* memory;
    std::size_t size;
};

}  // namespace Corvid
