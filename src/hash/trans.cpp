#include "hash/trans.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t AGE_SHIFT = 26;
constexpr uint32_t MOVE_MASK = 0x1FFFFFF;

uint32_t lockOf(uint64_t hash) { return uint32_t(hash >> 32); }

TransEntry* bucketOf(TransTable& tt, uint64_t hash) { return tt.ttTable + (hash & tt.ttMask); }

// Older searches go first, then shallower entries; the earliest wins a tie.
TransEntry* chooseVictim(TransTable& tt, TransEntry* bucket) {
    TransEntry* victim = bucket;
    int worst = tt.ttAgeDistance[entryAge(bucket[0])] * 256 - bucket[0].depth;
    for (int i = 1; i < 4; i++) {
        int value = tt.ttAgeDistance[entryAge(bucket[i])] * 256 - bucket[i].depth;
        if (value > worst) {
            worst = value;
            victim = bucket + i;
        }
    }
    return victim;
}

template <typename Entry>
Entry* findEntry(Entry* bucket, uint32_t lock) {
    for (int i = 0; i < 4; i++)
        if (bucket[i].lock == lock) return bucket + i;
    return nullptr;
}

void setAgeDistances(TransTable& tt) {
    for (int a = 0; a < 16; a++) tt.ttAgeDistance[a] = (tt.ttAge - a) & 15;
}

}  // namespace

bool transAlloc(TransTable& tt, uint64_t megabytes) {
    if (megabytes < 4) megabytes = 16;
    // 64-bit byte count, so that 2048 MB and more give real tables.
    uint64_t bytes = megabytes > (UINT64_MAX >> 20) ? UINT64_MAX : megabytes << 20;
    transFree(tt);

    uint64_t power = 1;
    while (power <= bytes / 2) power *= 2;
    uint64_t entries = power / sizeof(TransEntry);
    uint64_t count = entries + 3;
    // A table that does not fit the address space (32-bit builds) fails like any other.
    if (count > SIZE_MAX / sizeof(TransEntry)) return false;
    auto* table = static_cast<TransEntry*>(std::malloc(size_t(count) * sizeof(TransEntry)));
    if (!table) return false;

    tt.ttTable = table;
    tt.ttCount = count;
    tt.ttMask = entries - 1;
    transClear(tt);
    return true;
}

void transFree(TransTable& tt) {
    std::free(tt.ttTable);
    tt.ttTable = nullptr;
    tt.ttCount = 0;
    tt.ttMask = 0;
}

void transClear(TransTable& tt) {
    tt.ttAge = 0;
    setAgeDistances(tt);
    tt.ttWritten = 1;
    if (!tt.ttTable) return;
    for (uint64_t i = 0; i < tt.ttCount; i++)
        tt.ttTable[i] = TransEntry{0, 0, INFINITE_SCORE, -INFINITE_SCORE, 0, 0, 0, 0};
}

void transNewSearch(TransTable& tt) {
    tt.ttAge = (tt.ttAge + 1) & 15;
    setAgeDistances(tt);
    tt.ttWritten = 1;
}

TransEntry* transProbe(TransTable& tt, uint64_t hash) {
    if (!tt.ttTable) return nullptr;
    TransEntry* e = findEntry(bucketOf(tt, hash), lockOf(hash));
    if (e) e->moveAge = (e->moveAge & ~(~0u << AGE_SHIFT)) | uint32_t(tt.ttAge) << AGE_SHIFT;
    return e;
}

const TransEntry* transPeek(const TransTable& tt, uint64_t hash) {
    if (!tt.ttTable) return nullptr;
    return findEntry<const TransEntry>(tt.ttTable + (hash & tt.ttMask), lockOf(hash));
}

void transStore(TransTable& tt, uint64_t hash, int depth, int lowerValue, int upperValue, Move m) {
    if (!tt.ttTable) return;
    TransEntry* bucket = bucketOf(tt, hash);
    uint32_t lock = lockOf(hash);
    // Depths live in 8 bits; a negative depth must not wrap into a deep one.
    uint8_t d = uint8_t(depth < 0 ? 0 : depth > 255 ? 255 : depth);

    if (TransEntry* e = findEntry(bucket, lock)) {
        if (entryAge(*e) != tt.ttAge) tt.ttWritten++;
        if (e->depth < d) e->depth = d;
        Move move = entryMove(*e);
        if (m != MOVE_NONE && e->moveDepth < d) {
            e->moveDepth = d;
            move = m;
        }
        e->moveAge = uint32_t(tt.ttAge) << AGE_SHIFT | (move & MOVE_MASK);
        if (upperValue < INFINITE_SCORE && d >= e->upperDepth) {
            e->upperDepth = d;
            e->upper = int16_t(upperValue);
        }
        if (lowerValue > -INFINITE_SCORE && d >= e->lowerDepth) {
            e->lowerDepth = d;
            e->lower = int16_t(lowerValue);
        }
        return;
    }

    TransEntry* e = chooseVictim(tt, bucket);
    if (entryAge(*e) != tt.ttAge) tt.ttWritten++;
    e->lock = lock;
    e->moveAge = uint32_t(tt.ttAge) << AGE_SHIFT | (m & MOVE_MASK);
    e->depth = d;
    e->moveDepth = m != MOVE_NONE ? d : 0;
    e->lowerDepth = lowerValue > -INFINITE_SCORE ? d : 0;
    e->lower = int16_t(lowerValue);
    e->upperDepth = upperValue < INFINITE_SCORE ? d : 0;
    e->upper = int16_t(upperValue);
}

void transFillPV(TransTable& tt, Position& pos, const Move* pv) {
    if (!tt.ttTable) return;
    UndoInfo undo[MAX_PLY];
    int made = 0;
    for (; made < MAX_PLY && pv[made] != MOVE_NONE; made++) {
        TransEntry* bucket = bucketOf(tt, pos.hash);
        uint32_t lock = lockOf(pos.hash);
        TransEntry* e = findEntry(bucket, lock);
        if (!e) e = chooseVictim(tt, bucket);
        if (entryAge(*e) != tt.ttAge) tt.ttWritten++;
        // Only the move survives: the bounds belonged to other searches of this line.
        *e = TransEntry{lock, uint32_t(tt.ttAge) << AGE_SHIFT | (pv[made] & MOVE_MASK),
                        INFINITE_SCORE, -INFINITE_SCORE, 0, 0, 0, 0};
        make(pos, undo[made], pv[made]);
    }
    while (made > 0) unmake(pos, undo[--made]);
}

int transHashfull(const TransTable& tt) {
    if (tt.ttCount == 0) return 0;
    return int(uint64_t(tt.ttWritten) * 1000 / tt.ttCount);
}
