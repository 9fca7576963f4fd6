// Pawn hash table: direct-mapped cache of pawn-structure results keyed by pawnHash.
#pragma once

#include <cstdint>

#include "platform/compiler.h"

// 32 bytes: passed pawns of both colours (0), lock = pawnHash >> 32 (8), white-minus-black
// structure scores (12, 16), king-cover bytes per colour and zone a-c / d-f / f-h (20, 26).
// Index = low 32 bits of pawnHash & mask.
struct PawnEntry {
    uint64_t passed;
    uint32_t lock;
    int32_t openingDiff;
    int32_t endgameDiff;
    int8_t shelter[2][3];
    int8_t storm[2][3];
};
static_assert(sizeof(PawnEntry) == 32);

struct PawnTable {
    PawnEntry* entries = nullptr;
    uint64_t count = 0;
    uint64_t mask = 0;
};

// Starts loading the entry of a pawn structure about to be evaluated (computed as an address:
// the table may be absent).
ALWAYS_INLINE void pawnTablePrefetch(const PawnTable& pt, uint64_t pawnHash) {
    const uintptr_t entry = reinterpret_cast<uintptr_t>(pt.entries) +
                            (uint32_t(pawnHash) & pt.mask) * sizeof(PawnEntry);
    prefetch(reinterpret_cast<const void*>(entry));
}

// "Pawn Hash": the table holds 2^n entries, n within these.
constexpr int PAWN_MIN_BITS = 1;
constexpr int PAWN_MAX_BITS = 32;

// Returns false when the table cannot be allocated (the caller reports it and tries a smaller
// size).
bool pawnTableAllocate(PawnTable& pt, uint64_t n);
void pawnTableFree(PawnTable& pt);
void pawnTableClear(PawnTable& pt);
