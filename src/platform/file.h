// File positions as 64-bit numbers on every system, so books beyond 2 GB work everywhere.
#pragma once

#include <cstdint>
#include <cstdio>

// Like fseek with SEEK_SET, SEEK_CUR or SEEK_END; false on failure.
bool fileSeek(FILE* f, int64_t offset, int origin);
// Like ftell; -1 on failure.
int64_t fileTell(FILE* f);
