// The evaluation cache: what it gives back, and that a search never sees a score computed under
// other evaluation settings.
#include <memory>

#include <gtest/gtest.h>

#include "eval/evalcache.h"
#include "hash/trans.h"
#include "search/search.h"
#include "platform/output.h"
#include "support.h"

namespace {

TEST(EvalCache, GivesBackTheStoredScoreOfTheSameKeyOnly) {
    EvalCache cache;
    evalCacheUse(cache, EvalParams{});
    const uint64_t key = 0x9D39247E33776D41ULL;
    // Flipping bit 40 leaves the low 40 bits equal, so a probe that compared only low bits of the
    // key would take this one for the stored one.
    const uint64_t sameSlotOtherKey = key ^ (uint64_t(1) << 40);
    // Both signs and the values around 256 are covered, so a score that lost its sign or its upper
    // bits on the way through the cache would show.
    for (int score : {-9728, -257, -256, -1, 0, 1, 255, 256, 9728}) {
        evalCacheStore(cache, key, score);
        // No stored score equals 12345, so a probe that reports a hit without writing the score
        // fails the next check.
        int got = 12345;
        ASSERT_TRUE(evalCacheProbe(cache, key, &got)) << score;
        EXPECT_EQ(got, score);
        EXPECT_FALSE(evalCacheProbe(cache, sameSlotOtherKey, &got)) << score;
    }
}

TEST(EvalCache, OtherSettingsEmptyIt) {
    EvalCache cache;
    EvalParams params;
    evalCacheUse(cache, params);
    const uint64_t key = 0x1234567887654321ULL;
    int got;
    evalCacheStore(cache, key, 42);
    evalCacheUse(cache, params);
    EXPECT_TRUE(evalCacheProbe(cache, key, &got));
    params.grainBits = 3;
    evalCacheUse(cache, params);
    EXPECT_FALSE(evalCacheProbe(cache, key, &got));
    // Gives the second change of settings something to drop; without it the last probe would miss
    // in a cache that is already empty.
    evalCacheStore(cache, key, 40);
    params.kingAttackWeight = 9;
    evalCacheUse(cache, params);
    EXPECT_FALSE(evalCacheProbe(cache, key, &got));
}

// A search after one under another grain visits exactly the nodes a context that never
// searched visits.
TEST(EvalCache, SearchUnderNewSettingsMatchesAFreshContext) {
    EngineState& e = testEngine();
    optionsInit(e.options);
    setPosition("r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 1 9");
    auto runSearch = [&](SearchContext& ctx) {
        // Both shared tables start empty in each run, so no run gains from entries an earlier one
        // left there.
        transClear(e.tt);
        pawnTableClear(e.pawns);
        searchRoot(ctx);
        return ctx.info.nodes;
    };
    ASSERT_TRUE(optionSet(e.options, "Eval Grain Size", "0"));
    runSearch(testSearch(6));
    ASSERT_TRUE(optionSet(e.options, "Eval Grain Size", "4"));
    SearchContext& reused = testSearch(6);
    const uint64_t reusedNodes = runSearch(reused);
    const Move reusedMove = reused.info.bestMove;

    auto fresh = std::make_unique<SearchContext>();
    searchStart(*fresh, e.pos, e.tt, e.pawns, nullptr, e.params, SearchHost{}, getTime());
    SearchLimits depth6;
    depth6.depth = 6;
    searchSetLimits(*fresh, depth6);
    EXPECT_EQ(runSearch(*fresh), reusedNodes);
    EXPECT_EQ(fresh->info.bestMove, reusedMove);
    // The engine state is shared, so the grain set above must not stay behind.
    optionsInit(e.options);
}

}  // namespace
