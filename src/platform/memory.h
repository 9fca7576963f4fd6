// Blocks for the large tables.
#pragma once

#include <cstddef>

// Like calloc, for a table read at random all over: the block is zero, and a large one comes
// fresh from the system, so that it costs no writing of its own. Where the system
// offers large pages, the block is aligned to them and asks for them, so that each probe does
// not also miss the address translation cache (and a fetch ahead is not dropped for it).
// Freed with freeLarge and the same size.
void* allocLarge(size_t bytes);
void freeLarge(void* block, size_t bytes);
// For the system files: writes the pages of a new zero block, for about a second at most, so
// that the searches that use it do not stall on them.
void takeUpPages(void* block, size_t bytes);
// Makes a block of allocLarge zero again. Where the system tells which pages were never used,
// only the others are written: a page used for the first time costs far more than a write.
void clearLarge(void* block, size_t bytes);
