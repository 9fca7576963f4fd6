// Pawn hash table: one entry per index, replaced on every miss.
#include "eval/pawntable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

bool pawnTableAllocate(PawnTable& pt, uint64_t n) {
    pawnTableFree(pt);
    uint64_t count = uint64_t(1) << (n % 64);
    // Sizes in 64 bits: a count whose byte size does not fit is an allocation failure, not a
    // wrapped small size.
    if (count > UINT64_MAX / sizeof(PawnEntry)) return false;
    uint64_t bytes = count * sizeof(PawnEntry);
    if (bytes > SIZE_MAX) return false;
    // Zeroed pages from the system: a large table is not touched page by page at start-up.
    auto* entries = static_cast<PawnEntry*>(calloc(size_t(count), sizeof(PawnEntry)));
    if (!entries) return false;
    pt.entries = entries;
    pt.count = count;
    pt.mask = count - 1;
    memset(pt.entries[0].shelter, 16, sizeof(pt.entries[0].shelter));
    return true;
}

void pawnTableFree(PawnTable& pt) {
    free(pt.entries);
    pt.entries = nullptr;
    pt.count = 0;
    pt.mask = 0;
}

void pawnTableClear(PawnTable& pt) {
    if (!pt.entries) return;
    memset(pt.entries, 0, size_t(pt.count * sizeof(PawnEntry)));
    // Entry 0 is what a pawnless position (pawn key 0) reads until another structure lands there.
    memset(pt.entries[0].shelter, 16, sizeof(pt.entries[0].shelter));
}
