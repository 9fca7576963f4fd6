// Transposition table: buckets of TT_BUCKET 16-byte entries, two bounds per entry.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "platform/compiler.h"

// lock: hash >> 32, XOR-ed with a check of the second half (upper .. lowerDepth), so that an
// entry torn by two threads writing at once reads as a miss (entryLock undoes it).
// moveAge: the move in its low MOVE_BITS bits, bit 25 zero, the age from TT_AGE_SHIFT.
// upper/lower: bounds (INFINITE_SCORE / -INFINITE_SCORE = none); depth: deepest result since
// taken; moveDepth, upperDepth, lowerDepth: depth of the move and of each bound, at most
// TT_DEPTH_MAX.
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

constexpr int TT_BUCKET = 4;  // entries a position may take, from its index on
constexpr uint32_t TT_MOVE_MASK = (1u << MOVE_BITS) - 1;
constexpr uint32_t TT_AGE_SHIFT = MOVE_BITS + 1;
constexpr int TT_AGES = 16;              // searches an age tells apart, counted round
constexpr int TT_DEPTH_MAX = UINT8_MAX;  // depths are bytes
static_assert((uint64_t(TT_AGES - 1) << TT_AGE_SHIFT) <= UINT32_MAX);

// The table is read and written by several search threads without locks: every access in
// trans.cpp moves an entry as two relaxed 64-bit words (lock and moveAge, then the rest).
struct TransTable {
    TransEntry* ttTable = nullptr;
    uint64_t ttCount = 0;  // index positions + TT_BUCKET - 1
    uint64_t ttMask = 0;
    int32_t ttAge = 0;
    int32_t ttAgeDistance[TT_AGES] = {};
    // Counted atomically (helper threads store too), on a cache line of its own: every probe
    // reads the fields above, and a count sharing their line would pull it from the other
    // threads' caches at each new entry.
    alignas(64) int32_t ttWritten = 1;
};

inline Move entryMove(const TransEntry& e) { return e.moveAge & TT_MOVE_MASK; }
inline int entryAge(const TransEntry& e) { return int(e.moveAge >> TT_AGE_SHIFT); }
inline uint32_t entryMoveAge(Move m, int age) {
    return uint32_t(age) << TT_AGE_SHIFT | (m & TT_MOVE_MASK);
}
// The check folded into the lock: zero for the empty entry.
uint32_t entryCheck(const TransEntry& e);
inline uint32_t entryLock(const TransEntry& e) { return e.lock ^ entryCheck(e); }

// "Hash", in megabytes: what the option offers, and the small-table rule, that a request below
// TRANS_SMALL_BELOW_MB gets TRANS_SMALL_MB.
constexpr int TRANS_MIN_MB = 1;
constexpr int TRANS_MAX_MB = 4096;
constexpr uint64_t TRANS_SMALL_BELOW_MB = 4;
constexpr uint64_t TRANS_SMALL_MB = 16;
constexpr uint64_t transMegabytes(uint64_t requested) {
    return requested < TRANS_SMALL_BELOW_MB ? TRANS_SMALL_MB : requested;
}

// A table of transMegabytes(megabytes), rounded down to a power of two. Returns false when the
// table cannot be allocated (the caller reports it and tries a smaller size).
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
    prefetch(reinterpret_cast<const void*>(bucket + (TT_BUCKET - 1) * sizeof(TransEntry)));
}
// The same without touching the age (diagnostics).
bool transReadQuiet(const TransTable& tt, uint64_t hash, TransEntry& out);
void transStore(TransTable& tt, uint64_t hash, int depth, int lowerValue, int upperValue, Move m);
void transFillPV(TransTable& tt, Position& pos, const Move* pv);
int transHashfull(const TransTable& tt);
