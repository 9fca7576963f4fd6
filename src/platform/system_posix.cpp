// Clock, file positions and large blocks on POSIX systems.
#define _FILE_OFFSET_BITS 64  // 64-bit off_t in 32-bit programs too

#include <sys/mman.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/output.h"

int64_t getTime() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool fileSeek(FILE* f, int64_t offset, int origin) { return fseeko(f, off_t(offset), origin) == 0; }

int64_t fileTell(FILE* f) { return int64_t(ftello(f)); }

void* allocLarge(size_t bytes) {
    constexpr size_t LARGE_PAGE = size_t(2) << 20;
    if (bytes < LARGE_PAGE) return std::malloc(bytes);
    // aligned_alloc takes whole multiples of the alignment.
    const size_t rounded = (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    if (rounded < bytes) return nullptr;
    void* block = std::aligned_alloc(LARGE_PAGE, rounded);
#ifdef MADV_HUGEPAGE
    // Only the whole large pages the caller uses: a tail beyond them stays in small pages.
    if (block) madvise(block, bytes & ~(LARGE_PAGE - 1), MADV_HUGEPAGE);
#endif
    return block;
}

void freeLarge(void* block) { std::free(block); }
