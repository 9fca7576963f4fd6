// Clock and file positions on POSIX systems.
#define _FILE_OFFSET_BITS 64  // 64-bit off_t in 32-bit programs too

#include <time.h>

#include <cstdio>

#include "platform/file.h"
#include "platform/output.h"

int64_t getTime() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool fileSeek(FILE* f, int64_t offset, int origin) { return fseeko(f, off_t(offset), origin) == 0; }

int64_t fileTell(FILE* f) { return int64_t(ftello(f)); }
