#include "hash/trans.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"

namespace {

uint32_t lockOf(uint64_t hash) { return uint32_t(hash >> 32); }

uint64_t secondWord(const TransEntry& e) {
    uint64_t w;
    memcpy(&w, reinterpret_cast<const char*>(&e) + 8, 8);
    return w;
}

constexpr uint32_t mixWord(uint64_t w) {
    return uint32_t(((w ^ (w >> 29)) * 0x9E3779B97F4A7C15ULL) >> 32);
}

TransEntry loadEntry(const TransEntry* e) {
    // Two 64-bit words, each read whole; relaxed order is enough, the check in the lock tells a
    // torn pair.
    const char* w = reinterpret_cast<const char*>(e);
    uint64_t words[2] = {loadRelaxed(w), loadRelaxed(w + 8)};
    TransEntry out;
    memcpy(&out, words, sizeof out);
    return out;
}

// Writes v with its check folded into the lock.
void saveEntry(TransEntry* e, TransEntry v, uint32_t lock) {
    v.lock = lock ^ entryCheck(v);
    uint64_t words[2];
    memcpy(words, &v, sizeof v);
    char* w = reinterpret_cast<char*>(e);
    storeRelaxed(w + 8, words[1]);
    storeRelaxed(w, words[0]);
}

// The age refresh touches only the first word, so the check stays valid.
void saveFirstWord(TransEntry* e, const TransEntry& v) {
    uint64_t first;
    memcpy(&first, &v, 8);
    storeRelaxed(e, first);
}

void countWritten(TransTable& tt) { addRelaxed32(&tt.ttWritten, 1); }

TransEntry* bucketOf(const TransTable& tt, uint64_t hash) {
    return tt.ttTable + (hash & tt.ttMask);
}

// Older searches go first, then shallower entries; the earliest wins a tie.
TransEntry* chooseVictim(TransTable& tt, TransEntry* bucket) {
    TransEntry* victim = bucket;
    TransEntry first = loadEntry(bucket);
    // Weighed so that one search of age outweighs any depth.
    constexpr int AGE_WEIGHT = TT_DEPTH_MAX + 1;
    int worst = tt.ttAgeDistance[entryAge(first)] * AGE_WEIGHT - first.depth;
    for (int i = 1; i < TT_BUCKET; i++) {
        TransEntry e = loadEntry(bucket + i);
        int value = tt.ttAgeDistance[entryAge(e)] * AGE_WEIGHT - e.depth;
        if (value > worst) {
            worst = value;
            victim = bucket + i;
        }
    }
    return victim;
}

// The slot of lock in the bucket with a copy of it; null when absent or torn.
TransEntry* findEntry(TransEntry* bucket, uint32_t lock, TransEntry& copy) {
    for (int i = 0; i < TT_BUCKET; i++) {
        copy = loadEntry(bucket + i);
        if (entryLock(copy) == lock) return bucket + i;
    }
    return nullptr;
}

void refreshAge(const TransTable& tt, TransEntry* slot, TransEntry& copy) {
    copy.moveAge = entryMoveAge(entryMove(copy), tt.ttAge);
    saveFirstWord(slot, copy);
}

void setAgeDistances(TransTable& tt) {
    for (int a = 0; a < TT_AGES; a++) tt.ttAgeDistance[a] = (tt.ttAge - a) & (TT_AGES - 1);
}

// A table with no search behind it: age 0, nothing written.
void transReset(TransTable& tt) {
    tt.ttAge = 0;
    setAgeDistances(tt);
    tt.ttWritten = 1;
}

}  // namespace

uint32_t entryCheck(const TransEntry& e) { return mixWord(secondWord(e)); }

bool transAlloc(TransTable& tt, uint64_t megabytes) {
    megabytes = transMegabytes(megabytes);
    // 64-bit byte count, so that 2048 MB and more give real tables.
    uint64_t bytes = megabytes > (UINT64_MAX >> 20) ? UINT64_MAX : megabytes << 20;
    transFree(tt);

    uint64_t power = 1;
    while (power <= bytes / 2) power *= 2;
    uint64_t entries = power / sizeof(TransEntry);
    // The last index's bucket runs past it.
    uint64_t count = entries + TT_BUCKET - 1;
    // A table that does not fit the address space (32-bit builds) fails like any other.
    if (count > SIZE_MAX / sizeof(TransEntry)) return false;
    auto* table = static_cast<TransEntry*>(allocLarge(size_t(count) * sizeof(TransEntry)));
    if (!table) return false;

    tt.ttTable = table;
    tt.ttCount = count;
    tt.ttMask = entries - 1;
    // The block comes zero, and zero is the empty entry: only the counters start over.
    transReset(tt);
    return true;
}

void transFree(TransTable& tt) {
    freeLarge(tt.ttTable, size_t(tt.ttCount) * sizeof(TransEntry));
    tt.ttTable = nullptr;
    tt.ttCount = 0;
    tt.ttMask = 0;
}

void transClear(TransTable& tt) {
    transReset(tt);
    if (!tt.ttTable) return;
    // No search runs during a clear, so plain stores do.
    clearLarge(tt.ttTable, size_t(tt.ttCount) * sizeof(TransEntry));
}

void transClearPart(TransTable& tt, uint64_t first, uint64_t count) {
    if (first == 0) transReset(tt);
    if (!tt.ttTable || first >= tt.ttCount) return;
    if (count > tt.ttCount - first) count = tt.ttCount - first;
    clearLarge(tt.ttTable + first, size_t(count) * sizeof(TransEntry));
}

void transNewSearch(TransTable& tt) {
    tt.ttAge = (tt.ttAge + 1) & (TT_AGES - 1);
    setAgeDistances(tt);
    tt.ttWritten = 1;
}

TransEntry* transProbe(TransTable& tt, uint64_t hash) {
    if (!tt.ttTable) return nullptr;
    TransEntry copy;
    TransEntry* e = findEntry(bucketOf(tt, hash), lockOf(hash), copy);
    if (e) refreshAge(tt, e, copy);
    return e;
}

const TransEntry* transPeek(const TransTable& tt, uint64_t hash) {
    if (!tt.ttTable) return nullptr;
    TransEntry copy;
    return findEntry(bucketOf(tt, hash), lockOf(hash), copy);
}

bool transRead(TransTable& tt, uint64_t hash, TransEntry& out) {
    if (!tt.ttTable) return false;
    TransEntry* e = findEntry(bucketOf(tt, hash), lockOf(hash), out);
    if (e) refreshAge(tt, e, out);
    return e != nullptr;
}

bool transReadQuiet(const TransTable& tt, uint64_t hash, TransEntry& out) {
    return tt.ttTable && findEntry(bucketOf(tt, hash), lockOf(hash), out);
}

void transStore(TransTable& tt, uint64_t hash, int depth, int lowerValue, int upperValue, Move m) {
    if (!tt.ttTable) return;
    TransEntry* bucket = bucketOf(tt, hash);
    uint32_t lock = lockOf(hash);
    // Depths live in 8 bits; a negative depth must not wrap into a deep one.
    uint8_t d = uint8_t(depth < 0 ? 0 : depth > TT_DEPTH_MAX ? TT_DEPTH_MAX : depth);

    TransEntry v;
    if (TransEntry* e = findEntry(bucket, lock, v)) {
        if (entryAge(v) != tt.ttAge) countWritten(tt);
        if (v.depth < d) v.depth = d;
        Move move = entryMove(v);
        if (m != MOVE_NONE && v.moveDepth < d) {
            v.moveDepth = d;
            move = m;
        }
        v.moveAge = entryMoveAge(move, tt.ttAge);
        if (upperValue < INFINITE_SCORE && d >= v.upperDepth) {
            v.upperDepth = d;
            v.upper = int16_t(upperValue);
        }
        if (lowerValue > -INFINITE_SCORE && d >= v.lowerDepth) {
            v.lowerDepth = d;
            v.lower = int16_t(lowerValue);
        }
        saveEntry(e, v, lock);
        return;
    }

    TransEntry* e = chooseVictim(tt, bucket);
    if (entryAge(loadEntry(e)) != tt.ttAge) countWritten(tt);
    v.moveAge = entryMoveAge(m, tt.ttAge);
    v.depth = d;
    v.moveDepth = m != MOVE_NONE ? d : 0;
    v.lowerDepth = lowerValue > -INFINITE_SCORE ? d : 0;
    v.lower = int16_t(lowerValue);
    v.upperDepth = upperValue < INFINITE_SCORE ? d : 0;
    v.upper = int16_t(upperValue);
    saveEntry(e, v, lock);
}

void transFillPV(TransTable& tt, Position& pos, const Move* pv) {
    if (!tt.ttTable) return;
    UndoInfo undo[MAX_PLY];
    int made = 0;
    for (; made < MAX_PLY && pv[made] != MOVE_NONE; made++) {
        TransEntry* bucket = bucketOf(tt, pos.hash);
        uint32_t lock = lockOf(pos.hash);
        TransEntry old;
        TransEntry* e = findEntry(bucket, lock, old);
        if (!e) {
            e = chooseVictim(tt, bucket);
            old = loadEntry(e);
        }
        if (entryAge(old) != tt.ttAge) countWritten(tt);
        // Only the move survives: the bounds belonged to other searches of this line.
        saveEntry(e,
                  TransEntry{0, entryMoveAge(pv[made], tt.ttAge), INFINITE_SCORE, -INFINITE_SCORE,
                             0, 0, 0, 0},
                  lock);
        make(pos, undo[made], pv[made]);
    }
    while (made > 0) unmake(pos, undo[--made]);
}

int transHashfull(const TransTable& tt) {
    if (tt.ttCount == 0) return 0;
    // Two threads taking over one entry at once both count it, so a full table can count past
    // its size; the answer is per mille of the table.
    int32_t written = loadRelaxed32(&tt.ttWritten);
    return int(std::min<uint64_t>(uint64_t(written) * 1000 / tt.ttCount, 1000));
}
