// Clock, file positions and large blocks on POSIX systems.
#define _FILE_OFFSET_BITS 64  // 64-bit off_t in 32-bit programs too

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

FILE* fileOpenRegular(const char* path) {
    // Without O_NONBLOCK the open of a pipe waits for a writer that may never come.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

#if defined(__EMSCRIPTEN__)
// WebAssembly has one linear memory and no pages to map, drop or ask about: plain blocks.
void* allocLarge(size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void clearLarge(void* block, size_t bytes) {
    if (block) memset(block, 0, bytes);
}

void freeLarge(void* block, size_t) { std::free(block); }
#else
namespace {
constexpr size_t LARGE_PAGE = size_t(2) << 20;

// Whole large pages; 0 when the size does not fit.
size_t roundedToLargePages(size_t bytes) {
    const size_t rounded = (bytes + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    return rounded < bytes ? 0 : rounded;
}

// Which pages of a block are in memory, one byte each. Linux declares mincore with
// unsigned char*, BSD and macOS with char* (and a const address): the call takes the types of
// the system's own declaration.
template <typename Address, typename Byte>
int pagesResident(int (*query)(Address, size_t, Byte*), char* start, size_t length,
                  unsigned char* resident) {
    return query(start, length, reinterpret_cast<Byte*>(resident));
}
}  // namespace

void* allocLarge(size_t bytes) {
    if (bytes < LARGE_PAGE) return std::calloc(1, bytes ? bytes : 1);
    const size_t rounded = roundedToLargePages(bytes);
    if (!rounded || rounded + LARGE_PAGE < rounded) return nullptr;
    // A mapping of its own is zero, and freed whole when the table goes; one large page more
    // than needed leaves room to start on a large-page boundary.
    const size_t span = rounded + LARGE_PAGE;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    char* base = static_cast<char*>(mapped);
    char* block = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + LARGE_PAGE - 1) &
                                          ~uintptr_t(LARGE_PAGE - 1));
    if (block > base) munmap(base, size_t(block - base));
    if (base + span > block + rounded)
        munmap(block + rounded, size_t(base + span - (block + rounded)));
#ifdef MADV_HUGEPAGE
    // Only the whole large pages the caller uses: a tail beyond them stays in small pages.
    madvise(block, bytes & ~(LARGE_PAGE - 1), MADV_HUGEPAGE);
#endif
    takeUpPages(block, bytes);
    return block;
}

void clearLarge(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < LARGE_PAGE) {
        memset(block, 0, bytes);
        return;
    }
    char* const start = static_cast<char*>(block);
    const size_t length = roundedToLargePages(bytes);
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((length + page - 1) / page);
    if (pagesResident(mincore, start, length, resident.data()) != 0) {
        memset(block, 0, bytes);
        return;
    }
    for (size_t i = 0; i < resident.size();) {
        const bool used = resident[i] & 1;
        size_t j = i;
        while (j < resident.size() && bool(resident[j] & 1) == used) ++j;
        char* const from = start + i * page;
        const size_t n = (j - i) * page;
        // A page not in memory was never written or was swapped out: dropping it makes it
        // read as zero without bringing it in.
        if (used || madvise(from, n, MADV_DONTNEED) != 0) memset(from, 0, n);
        i = j;
    }
}

void freeLarge(void* block, size_t bytes) {
    if (!block) return;
    if (bytes < LARGE_PAGE)
        std::free(block);
    else
        munmap(block, roundedToLargePages(bytes));
}
#endif
