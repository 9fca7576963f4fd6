// File positions as 64-bit numbers on every system, so books beyond 2 GB work everywhere, and
// opening only what is a file.
#pragma once

#include <cstdint>
#include <cstdio>

// Like fseek with SEEK_SET, SEEK_CUR or SEEK_END; false on failure.
bool fileSeek(FILE* f, int64_t offset, int origin);
// Like ftell; -1 on failure.
int64_t fileTell(FILE* f);
// Opens a regular file for binary reading; null for anything else as for a missing file: a
// named pipe or a device blocks the open or its reads, a folder holds no data.
FILE* fileOpenRegular(const char* path);
