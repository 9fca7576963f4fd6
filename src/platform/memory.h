// Blocks for the large tables.
#pragma once

#include <cstddef>

// Like malloc, for a table read at random all over: where the system offers large pages, the
// block is aligned to them and asks for them, so that each probe does not also miss the address
// translation cache (and a fetch ahead is not dropped for it). Freed with freeLarge.
void* allocLarge(size_t bytes);
void freeLarge(void* block);
