// Clock, file positions and large blocks on Windows.
#include <windows.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/output.h"

int64_t getTime() {
    // The performance counter is monotonic and fine-grained; GetTickCount64 moves in steps of
    // up to 16 ms, too coarse for a movetime of 10 ms.
    static int64_t frequency = 0;
    if (!frequency) {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        frequency = f.QuadPart;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t ticks = now.QuadPart;
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

bool fileSeek(FILE* f, int64_t offset, int origin) { return _fseeki64(f, offset, origin) == 0; }

int64_t fileTell(FILE* f) { return _ftelli64(f); }

FILE* fileOpenRegular(const char* path) {
    // Devices (NUL, CON, COM1) and pipes are no regular files; neither is a folder.
    struct _stat64 st;
    if (_stat64(path, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return nullptr;
    return fopen(path, "rb");
}

// Large pages on Windows need a privilege that users seldom grant: plain pages, which the
// system hands out zero.
void* allocLarge(size_t bytes) {
    void* block =
        VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block) takeUpPages(block, bytes);
    return block;
}

// Every page is written: asking the system which pages are in memory (QueryWorkingSetEx) costs
// more than the writes it saves where page faults are dear (Wine: 14 s for 1 GB against 0.1 s
// of writes), and allocLarge has taken up most pages of a new block already.
void clearLarge(void* block, size_t bytes) {
    if (block) memset(block, 0, bytes);
}

void freeLarge(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
