// Transposition table: buckets of four 16-byte entries, two bounds per entry.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "platform/compiler.h"

// lock: hash >> 32, XOR-ed with a check of the second half (upper .. lowerDepth), so that an
// entry torn by two threads writing at once reads as a miss (entryLock undoes it). moveAge: bits 0-24 move, bit 25 zero, bits 26-31 age (0-15).
// upper/lower: bounds (10000 / -10000 = none); depth: deepest result since taken;
// moveDepth, upperDepth, lowerDepth: depth of the move and of each bound.
// The empty entry is all zero (no move, both bounds of depth 0, which no probe takes), so that a
// table fresh from the system needs no writing.
struct TransEntry {
    uint32_t lock;
    uint32_t moveAge;
    int16_t upper;
    int16_t lower;
    uint8_t depth;
    uint8_t moveDepth;
    uint8_t upperDepth;
    uint8_t lowerDepth;
};
static_assert(sizeof(TransEntry) == 16);

// The table is read and written by several search threads without locks: every access in
// trans.cpp moves an entry as two relaxed 64-bit words (lock and moveAge, then the rest).
struct TransTable {
    TransEntry* ttTable = nullptr;
    uint64_t ttCount = 0;  // index positions + 3
    uint64_t ttMask = 0;
    int32_t ttAge = 0;
    int32_t ttAgeDistance[16] = {};
    // Counted atomically (helper threads store too), on a cache line of its own: every probe
    // reads the fields above, and a count sharing their line would pull it from the other
    // threads' caches at each new entry.
    alignas(64) int32_t ttWritten = 1;
};

inline Move entryMove(const TransEntry& e) { return e.moveAge & 0x1FFFFFF; }
inline int entryAge(const TransEntry& e) { return int(e.moveAge >> 26); }
// The check folded into the lock: zero for the empty entry.
uint32_t entryCheck(const TransEntry& e);
inline uint32_t entryLock(const TransEntry& e) { return e.lock ^ entryCheck(e); }

// Returns false when the table cannot be allocated (the caller reports it and tries a smaller
// size).
bool transAlloc(TransTable& tt, uint64_t megabytes);
void transFree(TransTable& tt);
void transClear(TransTable& tt);
// transClear in parts, for a caller that reads its input between them: entries [first,
// first + count) become empty, and the first part (first 0) starts the counters over. Parts of
// a multiple of 131072 entries (2 MB) keep each part on whole large pages.
void transClearPart(TransTable& tt, uint64_t first, uint64_t count);
void transNewSearch(TransTable& tt);
// The entry of the position in place (its age refreshed), or null: for one thread alone, as the
// tools and tests use it.
TransEntry* transProbe(TransTable& tt, uint64_t hash);
// The entry of the position without touching its age, or null (one thread alone).
const TransEntry* transPeek(const TransTable& tt, uint64_t hash);
// What the searches use: a copy of the position's entry taken as two atomic words, its age
// refreshed; false on a miss or a torn entry.
bool transRead(TransTable& tt, uint64_t hash, TransEntry& out);
// Starts loading the bucket of a position about to be probed. A bucket starts at any entry, so
// it may straddle two cache lines: both are asked for.
// Computed as an address, not a pointer: with no table there is nothing to point into.
ALWAYS_INLINE void transPrefetch(const TransTable& tt, uint64_t hash) {
    const uintptr_t bucket =
        reinterpret_cast<uintptr_t>(tt.ttTable) + uintptr_t(hash & tt.ttMask) * sizeof(TransEntry);
    prefetch(reinterpret_cast<const void*>(bucket));
    prefetch(reinterpret_cast<const void*>(bucket + 3 * sizeof(TransEntry)));
}
// The same without touching the age (diagnostics).
bool transReadQuiet(const TransTable& tt, uint64_t hash, TransEntry& out);
void transStore(TransTable& tt, uint64_t hash, int depth, int lowerValue, int upperValue, Move m);
void transFillPV(TransTable& tt, Position& pos, const Move* pv);
int transHashfull(const TransTable& tt);
