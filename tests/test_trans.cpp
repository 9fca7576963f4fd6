#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "hash/trans.h"
#include "support.h"

// An allocation that cannot be met is the behaviour under test: let it fail, not abort.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Keys that share an index (low bits) and differ in their lock (high 32 bits).
uint64_t key(uint32_t lock, uint64_t index) { return uint64_t(lock) << 32 | index; }

class TransTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(transAlloc(tt, 4)); }
    void TearDown() override { transFree(tt); }
    TransEntry& slot(uint64_t index) { return tt.ttTable[index]; }
    TransTable tt;
};

TEST(TransAlloc, SizesFollowTheLargestPowerOfTwo) {
    struct Case {
        uint64_t megabytes;
        uint64_t indexPositions;
    } cases[] = {
        {32, 1u << 21}, {4, 1u << 18}, {3, 1u << 20}, {1, 1u << 20}, {100, 1u << 22}, {5, 1u << 18},
    };
    for (const Case& c : cases) {
        TransTable tt;
        ASSERT_TRUE(transAlloc(tt, c.megabytes)) << c.megabytes;
        EXPECT_EQ(tt.ttMask, c.indexPositions - 1) << c.megabytes;
        EXPECT_EQ(tt.ttCount, c.indexPositions + 3) << c.megabytes;
        EXPECT_EQ(tt.ttWritten, 1);
        EXPECT_EQ(transHashfull(tt), 0);
        // Every entry, the three past the last index included, starts empty: all zero, with
        // a lock that matches no key but those whose upper half is zero.
        const TransEntry& last = tt.ttTable[tt.ttCount - 1];
        EXPECT_EQ(last.upper, 0);
        EXPECT_EQ(last.lower, 0);
        EXPECT_EQ(last.upperDepth, 0);
        EXPECT_EQ(last.lowerDepth, 0);
        EXPECT_EQ(entryMove(last), MOVE_NONE);
        EXPECT_EQ(entryLock(last), 0u);
        EXPECT_EQ(transPeek(tt, key(7, tt.ttMask)), nullptr);
        transFree(tt);
    }
}

TEST(TransAlloc, ImpossibleRequestFailsCleanly) {
    TransTable tt;
    ASSERT_TRUE(transAlloc(tt, 4));
    // 2^40 megabytes: no machine has that; the old table is gone and nothing dangles.
    EXPECT_FALSE(transAlloc(tt, uint64_t(1) << 40));
    EXPECT_EQ(tt.ttTable, nullptr);
    EXPECT_EQ(transProbe(tt, 12345), nullptr);
    transStore(tt, 12345, 3, 10, 10000, 0);
    EXPECT_TRUE(transAlloc(tt, 4));
    transFree(tt);
}

TEST_F(TransTest, BothBoundsKeepTheirDepths) {
    uint64_t k = key(0xABCDEF01, 1000);
    transStore(tt, k, 5, 120, 10000, 0);
    transStore(tt, k, 3, -10000, 80, 0);
    TransEntry* e = transProbe(tt, k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(entryLock(*e), 0xABCDEF01u);
    EXPECT_EQ(e->lower, 120);
    EXPECT_EQ(e->lowerDepth, 5);
    EXPECT_EQ(e->upper, 80);
    EXPECT_EQ(e->upperDepth, 3);
    EXPECT_EQ(e->depth, 5);

    // A shallower lower bound does not overwrite the deeper one; an equal depth does.
    transStore(tt, k, 4, 300, 10000, 0);
    EXPECT_EQ(e->lower, 120);
    transStore(tt, k, 5, 150, 10000, 0);
    EXPECT_EQ(e->lower, 150);
    transStore(tt, k, 3, -10000, 95, 0);
    EXPECT_EQ(e->upper, 95);
    // Mate scores go in and come out exactly as given.
    transStore(tt, k, 9, -9990, 10000, 0);
    EXPECT_EQ(e->lower, -9990);
    EXPECT_EQ(e->depth, 9);
}

TEST_F(TransTest, MoveKeptUnlessADeeperSearchBringsOne) {
    uint64_t k = key(0x1234, 77);
    Move first = makeMove(G1, F3, KNIGHT, EMPTY);
    Move second = makeMove(E2, E4, PAWN, EMPTY) | FLAG_DOUBLE;
    Move third = makePromotion(B7, A8, ROOK, KNIGHT);
    // clang-format off
    struct Step {
        int depth;
        Move move;
        Move expected;
        int moveDepth;
    } steps[] = {
        {4, first, first, 4},
        {6, MOVE_NONE, first, 4},   // no move: the old one stays
        {3, second, first, 4},      // shallower move: ignored
        {4, second, first, 4},      // same depth: ignored
        {5, second, second, 5},
        {12, third, third, 12},
    };
    // clang-format on
    for (const Step& s : steps) {
        transStore(tt, k, s.depth, 10, 10000, s.move);
        TransEntry* e = transProbe(tt, k);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(entryMove(*e), s.expected) << s.depth;
        EXPECT_EQ(e->moveDepth, s.moveDepth) << s.depth;
        EXPECT_EQ(e->moveAge & (1u << 25), 0u);
    }
}

TEST_F(TransTest, ProbeRefreshesAgeAndKeepsMove) {
    uint64_t k = key(0x55, 9);
    Move m = makeCastle(E1, G1);
    transStore(tt, k, 2, -10000, 30, m);
    EXPECT_EQ(transProbe(tt, key(0x56, 9)), nullptr);
    transNewSearch(tt);
    transNewSearch(tt);
    TransEntry* e = transProbe(tt, k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(entryAge(*e), 2);
    EXPECT_EQ(entryMove(*e), m);
    EXPECT_EQ(tt.ttWritten, 1);  // a probe takes nothing over
    // The refreshed entry still passes its check, for the pointer and the copying read.
    TransEntry copy;
    ASSERT_TRUE(transRead(tt, k, copy));
    EXPECT_EQ(entryMove(copy), m);
    EXPECT_EQ(copy.upper, 30);
}

// Two threads writing one slot at once can leave the first word of one entry beside the second
// word of another: such a pair must read as a miss for both positions, never as either.
TEST_F(TransTest, TornEntryReadsAsAMiss) {
    const uint64_t index = 1200;
    const uint64_t a = key(0x1111, index), b = key(0x2222, index);
    transStore(tt, a, 7, 40, 10000, makeMove(G1, F3, KNIGHT, EMPTY));
    TransEntry first = slot(index);
    transClear(tt);
    transStore(tt, b, 3, -10000, -25, makeDoubleStep(E2, E4));
    TransEntry second = slot(index);

    struct Case {
        const char* what;
        const TransEntry& head;
        const TransEntry& tail;
    } cases[] = {{"a's lock, b's bounds", first, second}, {"b's lock, a's bounds", second, first}};
    for (const Case& c : cases) {
        memcpy(&slot(index), &c.head, 8);
        memcpy(reinterpret_cast<char*>(&slot(index)) + 8,
               reinterpret_cast<const char*>(&c.tail) + 8, 8);
        TransEntry copy;
        EXPECT_FALSE(transRead(tt, a, copy)) << c.what;
        EXPECT_FALSE(transRead(tt, b, copy)) << c.what;
        EXPECT_EQ(transProbe(tt, a), nullptr) << c.what;
        EXPECT_EQ(transPeek(tt, b), nullptr) << c.what;
    }
    // Whole entries read again.
    slot(index) = first;
    EXPECT_NE(transProbe(tt, a), nullptr);
    slot(index) = second;
    EXPECT_NE(transProbe(tt, b), nullptr);
}

TEST_F(TransTest, AgesWrapAndDistancesFollow) {
    for (int i = 0; i < 17; i++) transNewSearch(tt);
    EXPECT_EQ(tt.ttAge, 1);
    EXPECT_EQ(tt.ttAgeDistance[1], 0);
    EXPECT_EQ(tt.ttAgeDistance[0], 1);
    EXPECT_EQ(tt.ttAgeDistance[2], 15);
    transClear(tt);
    EXPECT_EQ(tt.ttAge, 0);
    EXPECT_EQ(tt.ttAgeDistance[1], 15);
    EXPECT_EQ(tt.ttWritten, 1);
}

TEST_F(TransTest, ReplacementTakesShallowestOfTheCurrentSearch) {
    const uint64_t index = 500;
    const int depths[4] = {7, 3, 5, 3};
    transNewSearch(tt);  // every empty entry is now one search old
    for (int i = 0; i < 4; i++) transStore(tt, key(100 + i, index), depths[i], 0, 10000, 0);
    EXPECT_EQ(tt.ttWritten, 5);
    for (int i = 0; i < 4; i++) EXPECT_EQ(entryLock(slot(index + i)), uint32_t(100 + i));

    // Same age everywhere: the shallowest, the first of the two depth-3 entries.
    transStore(tt, key(200, index), 1, 0, 10000, 0);
    EXPECT_EQ(entryLock(slot(index + 1)), 200u);
    EXPECT_EQ(tt.ttWritten, 5);  // taken over within the same age
    EXPECT_NE(transProbe(tt, key(103, index)), nullptr);
    EXPECT_EQ(transProbe(tt, key(101, index)), nullptr);
}

TEST_F(TransTest, ReplacementPrefersOlderSearchesWhateverTheirDepth) {
    const uint64_t index = 800;
    for (int i = 0; i < 4; i++) transStore(tt, key(10 + i, index), i == 2 ? 60 : 1, 0, 10000, 0);
    transNewSearch(tt);
    // Three entries are touched in the new search; the deep one is left behind.
    for (int i : {0, 1, 3}) ASSERT_NE(transProbe(tt, key(10 + i, index)), nullptr);
    transStore(tt, key(99, index), 2, 0, 10000, 0);
    EXPECT_EQ(entryLock(slot(index + 2)), 99u);
    EXPECT_EQ(slot(index + 2).depth, 2);
    EXPECT_EQ(tt.ttWritten, 2);
    // Updating an entry last written in an older search counts as taking it over.
    transNewSearch(tt);
    transStore(tt, key(10, index), 3, 0, 10000, 0);
    EXPECT_EQ(tt.ttWritten, 2);
    transStore(tt, key(10, index), 3, 0, 10000, 0);
    EXPECT_EQ(tt.ttWritten, 2);
}

TEST_F(TransTest, FreshEntryRecordsOnlyTheBoundsItHas) {
    uint64_t k = key(0x77, 4096);
    transStore(tt, k, 6, -10000, 45, MOVE_NONE);
    TransEntry* e = transProbe(tt, k);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->upperDepth, 6);
    EXPECT_EQ(e->lowerDepth, 0);
    EXPECT_EQ(e->moveDepth, 0);
    EXPECT_EQ(e->lower, -10000);
    EXPECT_EQ(e->depth, 6);
}

TEST_F(TransTest, HashfullCountsEntriesTakenOver) {
    transNewSearch(tt);  // the empty entries now belong to an older search
    for (uint32_t i = 0; i < 3000; i++) transStore(tt, key(i + 1, i * 4), 1, 0, 10000, 0);
    EXPECT_EQ(tt.ttWritten, 3001);
    EXPECT_EQ(transHashfull(tt), int(3001 * 1000 / tt.ttCount));
    transNewSearch(tt);
    EXPECT_EQ(transHashfull(tt), 0);
    // Helpers racing for the same entries of a full table count some twice.
    tt.ttWritten = int32_t(tt.ttCount + tt.ttCount / 20);
    EXPECT_EQ(transHashfull(tt), 1000);
}

TEST(TransFillPV, LeavesOnlyTheMovesAndRestoresThePosition) {
    testEngine();
    TransTable tt;
    ASSERT_TRUE(transAlloc(tt, 4));
    Position& pos = setPosition("startpos");
    const uint64_t startKey = pos.hash;
    std::string startFen = positionToFen(pos);
    Move pv[] = {makeDoubleStep(E2, E4), makeDoubleStep(E7, E5), makeMove(G1, F3, KNIGHT, EMPTY),
                 MOVE_NONE};
    transStore(tt, startKey, 14, 35, 60, makeMove(D2, D3, PAWN, EMPTY));
    transNewSearch(tt);
    // A deep entry of the new search heads the bucket of the position after e2e4; the line
    // goes into a free entry of that bucket rather than over it.
    UndoInfo peek;
    make(pos, peek, pv[0]);
    const uint64_t afterKey = pos.hash;
    unmake(pos, peek);
    const uint64_t neighbour = afterKey ^ (uint64_t(0x5A5A) << 32);
    transStore(tt, neighbour, 30, 10, 10000, MOVE_NONE);
    ASSERT_EQ(entryLock(tt.ttTable[afterKey & tt.ttMask]), uint32_t(neighbour >> 32));

    transFillPV(tt, pos, pv);
    EXPECT_EQ(pos.hash, startKey);
    EXPECT_EQ(std::string(positionToFen(pos)), startFen);

    TransEntry* root = transProbe(tt, startKey);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(entryMove(*root), pv[0]);
    EXPECT_EQ(root->depth, 0);
    EXPECT_EQ(root->moveDepth, 0);
    EXPECT_EQ(root->lowerDepth, 0);
    EXPECT_EQ(root->upperDepth, 0);
    EXPECT_EQ(root->lower, -10000);
    EXPECT_EQ(root->upper, 10000);

    // Each following position holds the next move of the line.
    UndoInfo undo[2];
    make(pos, undo[0], pv[0]);
    TransEntry* second = transProbe(tt, pos.hash);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(entryMove(*second), pv[1]);
    make(pos, undo[1], pv[1]);
    TransEntry* third = transProbe(tt, pos.hash);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(entryMove(*third), pv[2]);
    unmake(pos, undo[1]);
    unmake(pos, undo[0]);
    EXPECT_EQ(pos.hash, startKey);
    EXPECT_EQ(tt.ttWritten, 1 + 4);  // the neighbour and three entries of the line
    TransEntry* kept = transProbe(tt, neighbour);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->depth, 30);
    transFree(tt);
}

}  // namespace
