// Clock, file positions and large blocks on Windows.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Large pages on Windows need a privilege that users seldom grant: plain pages, which the
// system hands out zero.
void* allocLarge(size_t bytes) {
    void* block = VirtualAlloc(nullptr, bytes ? bytes : 1, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (block) takeUpPages(block, bytes);
    return block;
}

namespace {
// Zero again: pages in memory are written; the others, never used or written out to the page
// file, are given back and taken anew, which the system hands out zero without reading them.
bool zeroPages(char* from, size_t length, bool inMemory) {
    if (inMemory) {
        memset(from, 0, length);
        return true;
    }
    return VirtualFree(from, length, MEM_DECOMMIT) &&
           VirtualAlloc(from, length, MEM_COMMIT, PAGE_READWRITE) == from;
}
}  // namespace

bool clearLarge(void* block, size_t bytes) {
    if (!block) return true;
    // Which pages are in memory (Windows 7 on); without the question, every page is written.
    using WorkingSetQuery = BOOL(WINAPI*)(HANDLE, PVOID, DWORD);
    static const auto query = reinterpret_cast<WorkingSetQuery>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "K32QueryWorkingSetEx")));
    if (!query) {
        memset(block, 0, bytes);
        return true;
    }
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const size_t page = system.dwPageSize;
    char* const start = static_cast<char*>(block);
    const size_t pages = (bytes + page - 1) / page;
    constexpr size_t BATCH = 65536;
    std::vector<PSAPI_WORKING_SET_EX_INFORMATION> info(pages < BATCH ? pages : BATCH);
    size_t runStart = 0;
    bool runInMemory = true;
    for (size_t first = 0; first < pages; first += BATCH) {
        const size_t n = pages - first < BATCH ? pages - first : BATCH;
        for (size_t i = 0; i < n; ++i) info[i].VirtualAddress = start + (first + i) * page;
        const bool asked = query(GetCurrentProcess(), info.data(), DWORD(n * sizeof(info[0])));
        for (size_t i = 0; i < n; ++i) {
            const bool inMemory = !asked || (info[i].VirtualAttributes.Flags & 1);
            const size_t at = first + i;
            if (at == 0) runInMemory = inMemory;
            if (inMemory == runInMemory) continue;
            if (!zeroPages(start + runStart * page, (at - runStart) * page, runInMemory)) return false;
            runStart = at;
            runInMemory = inMemory;
        }
    }
    return zeroPages(start + runStart * page, (pages - runStart) * page, runInMemory);
}

void freeLarge(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
