// Free lists per size class, refilled from large chunks.
#include "corvid/SmallBlocks.h"

#include <mutex>
#include <new>
#include <vector>

namespace Corvid {

namespace {

constexpr std::size_t granule = 8;
constexpr std::size_t classCount = 8;  // blocks of 8 to 64 bytes
constexpr std::size_t chunkBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

// Per thread, so that no lock is taken per block.
thread_local FreeBlock* freeLists[classCount];

// Every chunk stays listed for the process, so that leak checkers see its
// blocks as reachable.
std::vector<void*>& chunks()
{
    static auto* all = new std::vector<void*>;
    return *all;
}

std::mutex chunkMutex;

FreeBlock* refill(std::size_t blockBytes)
{
    char* chunk = static_cast<char*>(::operator new(chunkBytes));
    {
        std::lock_guard<std::mutex> lock(chunkMutex);
        chunks().push_back(chunk);
    }
    FreeBlock* list = nullptr;
    for (std::size_t at = chunkBytes / blockBytes; at-- > 0;) {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(chunk + at * blockBytes);
        block->next = list;
        list = block;
    }
    return list;
}

// Under the address sanitizer every block comes from the general allocator,
// so that it still sees each use after release.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool pooled = false;
#else
constexpr bool pooled = true;
#endif

}  // namespace

void* allocateSmallBlock(std::size_t size)
{
    std::size_t sizeClass = (size + granule - 1) / granule - 1;
    if (!pooled || size == 0 || sizeClass >= classCount)
        return ::operator new(size);
    FreeBlock*& list = freeLists[sizeClass];
    if (!list)
        list = refill((sizeClass + 1) * granule);
    FreeBlock* block = list;
    list = block->next;
    return block;
}

void releaseSmallBlock(void* block, std::size_t size)
{
    std::size_t sizeClass = (size + granule - 1) / granule - 1;
    if (!pooled || size == 0 || sizeClass >= classCount) {
        ::operator delete(block);
        return;
    }
    if (!block)
        return;
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = freeLists[sizeClass];
    freeLists[sizeClass] = freed;
}

}  // namespace Corvid
