// Storage for the assembler's many small objects (tokens and token-list cells).
#pragma once

#include <cstddef>

namespace Corvid {

// A source of a thousand lines makes tens of thousands of tokens and cells;
// taking each from a free list of its size instead of the general allocator
// halves the time of a scan. Blocks go back to the free list of the thread
// that releases them; the memory is kept for reuse, never returned.
void* allocateSmallBlock(std::size_t size);
void releaseSmallBlock(void* block, std::size_t size);

// Class-level allocation through the free lists, for a base class and all
// classes derived from it (the base needs a virtual destructor).
struct SmallBlockAllocated {
    static void* operator new(std::size_t size) { return allocateSmallBlock(size); }
    static void operator delete(void* block, std::size_t size) { releaseSmallBlock(block, size); }
};

}  // namespace Corvid
