// Page-granular executable memory through mmap and mprotect.
#include "corvid/CodeBuffer.h"

#include <sys/mman.h>

#include "corvid/Error.h"

namespace Corvid {

// Maps private anonymous pages read/write for a caller to fill through data(), then
// makeExecutable() switches them to read/execute. The destructor unmaps them, and a failed mapping
// or switch throws the default error.
CodeBuffer::CodeBuffer(std::size_t capacity) : memory(nullptr), size(capacity)
{
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throwDefaultError();
    memory = static_cast<uint8_t*>(mapped);
}

CodeBuffer::~CodeBuffer() { munmap(memory, size); }

void CodeBuffer::makeExecutable()
{
    if (mprotect(memory, size, PROT_READ | PROT_EXEC) != 0)
        throwDefaultError();
}

}  // namespace Corvid
