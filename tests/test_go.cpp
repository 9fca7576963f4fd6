// Time-control rules on a hand-set search record, and the go command, input polling and
// pondering through the real engine program.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hash/trans.h"
#include "search/search.h"
#include "support.h"
#include "search/timeman.h"
#include "platform/output.h"

namespace {

// --- Time-control rules ---

// A timed THINKING search started `elapsed` ms ago with the given allotment and stops: the
// main thread's clock and its search record.
struct Timed {
    // The rules take the clock and the search record as separate arguments, so each test sets up
    // both and reads the effect back from both: stops show in `si.stop`, bought time shows in
    // `tc.softStop`.
    TimeControl tc;
    SearchInfo si;
};

// `soft` and `hard` count from the start of the search, not from now. With `elapsed` 1100 and
// `soft` 1000 the soft stop lies 100 ms in the past. The init calls come first because the fields
// set afterwards must survive them.
Timed timedSearch(int64_t elapsed, int64_t allotted, int64_t soft, int64_t hard) {
    Timed t;
    int64_t start = getTime() - elapsed;
    timeControlInit(t.tc, start);
    searchInfoInit(t.si);
    t.si.mode = THINKING;
    t.tc.timeLimited = 1;
    t.tc.allotted = allotted;
    t.tc.softStop = start + soft;
    t.tc.hardStop = start + hard;
    return t;
}

TEST(TimeRules, ExtensionNeverPassesTheHardStop) {
    // The hard stop leaves 700 ms of room above the soft stop. The first 500 fits and gives 1500;
    // the second would give 2000 and is cut to 1700.
    Timed t = timedSearch(0, 1000, 1000, 1700);
    timeExtend(t.tc, 500);
    EXPECT_EQ(t.tc.softStop - t.tc.startTime, 1500);
    timeExtend(t.tc, 500);
    EXPECT_EQ(t.tc.softStop - t.tc.startTime, 1700);
    // At the cap a missing hash move buys nothing more.
    timeNoHashMove(t.tc);
    EXPECT_EQ(t.tc.softStop - t.tc.startTime, 1700);

    // An odd allotment shows the rounding: half of 1001 is 500 in integer arithmetic, so the soft
    // stop moves from 1001 to 1501. The hard stop at 5000 is too far away to interfere.
    Timed fresh = timedSearch(0, 1001, 1001, 5000);
    timeNoHashMove(fresh.tc);
    EXPECT_EQ(fresh.tc.softStop - fresh.tc.startTime, 1501);
}

// Past the soft stop a poll either ends the search or moves the soft stop later. The drop is
// `prev` minus `best`: 50 and 21 give 29, which buys nothing, while 50 and 20 give 30, which buys
// 500. The expected values fit half an allotment for each full ten points from 30 upwards, so 39
// still buys 500, 40 buys 1000 and 75 buys 2500.
TEST(TimeRules, PollPastTheSoftStop) {
    // Soft stop passed 100 ms ago (allotted 1000), hard stop far away.
    struct Case {
        const char* name;
        // A `best` of -10000 stands for an iteration without a finished root move. The drop is
        // then taken between the two earlier iterations: `older` 60 and `prev` 20 give 40 and buy
        // 1000. Reading -10000 as a real score would make every such poll look like a huge drop.
        int older, prev, best;
        int researching, bestChanged;
        int64_t extension;  // -1: the search stops
    } cases[] = {
        {"no drop, nothing changed", 0, 0, 0, 0, 0, -1},
        {"drop of 29 is not enough", 0, 50, 21, 0, 0, -1},
        {"drop of 30 buys half", 0, 50, 20, 0, 0, 500},
        {"drop of 39 buys half", 0, 50, 11, 0, 0, 500},
        {"drop of 40 buys the allotment", 0, 50, 10, 0, 0, 1000},
        {"drop of 75 buys two and a half", 0, 50, -25, 0, 0, 2500},
        {"best move changed", 0, 0, 0, 0, 1, 500},
        {"re-searching", 0, 0, 5, 1, 0, 500},
        {"no root move yet, older iteration higher", 60, 20, -10000, 0, 0, 1000},
        {"no root move yet, small drop, best changed", 40, 20, -10000, 0, 1, 500},
        {"no root move yet, nothing else", 40, 20, -10000, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // The hard stop at 100000 keeps the cap out of play, so the full size of each extension is
        // visible; the largest here is 2500.
        Timed t = timedSearch(1100, 1000, 1000, 100000);
        t.tc.olderScore = c.older;
        t.tc.prevScore = c.prev;
        t.si.bestScore = c.best;
        t.si.researching = c.researching;
        t.si.bestChanged = c.bestChanged;
        timePoll(t.tc, t.si);
        // When the search stops, only the stop is checked. Otherwise the soft stop must have moved
        // by exactly the listed amount, measured from the original 1000.
        if (c.extension < 0) {
            EXPECT_EQ(t.si.stop, STOP_SEARCH) << c.name;
        } else {
            EXPECT_EQ(t.si.stop, SEARCHING) << c.name;
            EXPECT_EQ(t.tc.softStop - t.tc.startTime, 1000 + c.extension) << c.name;
        }
    }
}

TEST(TimeRules, PollStopsAtTheHardStopAndWaitsForTheSoftOne) {
    // 2000 ms have passed and the hard stop was at 1500, so no reason to go on counts any more.
    Timed hard = timedSearch(2000, 1000, 1000, 1500);
    hard.si.bestChanged = 1;  // would otherwise buy time
    timePoll(hard.tc, hard.si);
    EXPECT_EQ(hard.si.stop, STOP_SEARCH);

    // Before the soft stop a poll must change nothing: the search goes on and the soft stop stays
    // at 1000.
    Timed early = timedSearch(100, 1000, 1000, 5000);
    timePoll(early.tc, early.si);
    EXPECT_EQ(early.si.stop, SEARCHING);
    EXPECT_EQ(early.tc.softStop - early.tc.startTime, 1000);

    // A clock below the time buffer: both stops at the start, first poll ends it.
    Timed none = timedSearch(5, 0, 0, 0);
    // With an allotment of 0 an extension by any share of it would also be 0. The 5 ms of elapsed
    // time put both stops clearly in the past, so the result does not hang on the clock's
    // resolution.
    timePoll(none.tc, none.si);
    EXPECT_EQ(none.si.stop, STOP_SEARCH);

    // Pondering and analysing searches are not stopped by the clock.
    Timed ponder = timedSearch(2000, 1000, 1000, 1500);
    // Same times as the first case, which stopped. Only the mode differs, and the poll must not
    // change that mode either.
    ponder.si.mode = PONDERING;
    timePoll(ponder.tc, ponder.si);
    EXPECT_EQ(ponder.si.stop, SEARCHING);
    EXPECT_EQ(ponder.si.mode, PONDERING);

    // A search stopped already is left as it is, however late.
    Timed stopped = timedSearch(2000, 1000, 1000, 1500);
    // The reason for the stop must survive: a late poll that wrote STOP_SEARCH here would hide
    // that it was the level budget that ended the search.
    stopped.si.stop = STOP_LEVEL_BUDGET;
    timePoll(stopped.tc, stopped.si);
    EXPECT_EQ(stopped.si.stop, STOP_LEVEL_BUDGET);
}

// Between iterations the rules can stop early or buy time in advance. Half the allotment is the
// threshold: at 400 of 1000 ms a drop of 50 buys nothing, at 600 it buys 1500, the same scale as
// in the poll. A single root move stops the search from depth 8 on, and three mate iterations stop
// it at any number of root moves tried here.
TEST(TimeRules, EndOfIteration) {
    struct Case {
        const char* name;
        // Pondering is never stopped in these rows but still collects extensions: a drop from 50
        // to 10 moves the soft stop by 1000, which then counts once the ponder move is played.
        // Analysing gets neither, although its row combines a single root move at depth 8, a drop
        // of 50 and a changed best move.
        SearchMode mode;
        int depth, rootMoves, mateIterations;
        int64_t elapsed;
        int prev, best, bestChanged;
        bool stops;
        int64_t extension;
    } cases[] = {
        {"only move at depth 8 stops", THINKING, 8, 1, 0, 10, 0, 0, 0, true, 0},
        {"only move at depth 7 goes on", THINKING, 7, 1, 0, 10, 0, 0, 0, false, 0},
        {"three mate iterations stop", THINKING, 9, 20, 3, 10, 0, 0, 0, true, 0},
        {"pondering is not stopped", PONDERING, 8, 1, 0, 10, 0, 0, 0, false, 0},
        {"drop before half the time", THINKING, 5, 20, 0, 400, 50, 0, 0, false, 0},
        {"drop after half the time", THINKING, 5, 20, 0, 600, 50, 0, 0, false, 1500},
        {"drop when pondering", PONDERING, 5, 20, 0, 600, 50, 10, 0, false, 1000},
        {"best changed after half", THINKING, 5, 20, 0, 600, 0, 0, 1, false, 500},
        {"nothing after half", THINKING, 5, 20, 0, 600, 0, 10, 0, false, 0},
        {"analysing is left alone", ANALYSING, 8, 1, 0, 600, 50, 0, 1, false, 0},
    };
    for (const Case& c : cases) {
        // The elapsed times 400 and 600 lie 100 ms to either side of the half-time mark, which
        // leaves room for a slow machine between this call and the rule's own reading of the
        // clock.
        Timed t = timedSearch(c.elapsed, 1000, 1000, 100000);
        t.si.mode = c.mode;
        t.si.iterDepth = c.depth;
        t.si.rootMoveCount = c.rootMoves;
        t.tc.mateIterations = c.mateIterations;
        t.tc.prevScore = c.prev;
        t.si.bestScore = c.best;
        t.si.bestChanged = c.bestChanged;
        timeEndOfIteration(t.tc, t.si);
        EXPECT_EQ(t.si.stop, c.stops ? STOP_SEARCH : SEARCHING) << c.name;
        // The rule may stop a search but must not switch its mode.
        EXPECT_EQ(t.si.mode, c.mode) << c.name;
        EXPECT_EQ(t.tc.softStop - t.tc.startTime, 1000 + c.extension) << c.name;
    }
}

// A ponder hit turns the search into a thinking one and decides at once whether it has already
// done enough. The reasons to stop are the absence of a clock, a hard stop in the past, a single
// root move at depth 8, or a mate found in three iterations; two mate iterations are not enough.
TEST(TimeRules, PonderHit) {
    struct Case {
        const char* name;
        int depth, rootMoves, mateIterations;
        int64_t hardFromNow;  // 0: no clock at all
        bool stops;
    } cases[] = {
        {"under a clock, early", 3, 20, 0, 5000, false},
        {"no clock", 3, 20, 0, 0, true},
        {"hard stop already passed", 3, 20, 0, -10, true},
        {"only move searched to depth 8", 8, 1, 0, 5000, true},
        {"mate found three times", 12, 20, 3, 5000, true},
        {"mate found twice", 12, 20, 2, 5000, false},
    };
    for (const Case& c : cases) {
        // The hard stop given here is only a placeholder and is replaced two lines further down.
        Timed t = timedSearch(0, 1000, 1000, 0);
        t.si.mode = PONDERING;
        // Zero has to stay a literal zero because it means no clock. Adding it to the current time
        // would instead give a hard stop at this very moment, and the "no clock" row would test
        // the wrong rule.
        t.tc.hardStop = c.hardFromNow ? getTime() + c.hardFromNow : 0;
        t.si.iterDepth = c.depth;
        t.si.rootMoveCount = c.rootMoves;
        t.tc.mateIterations = c.mateIterations;
        ponderHit(t.tc, t.si);
        // The mode changes even where the search stops at once.
        EXPECT_EQ(t.si.mode, THINKING) << c.name;
        EXPECT_EQ(t.si.stop, c.stops ? STOP_SEARCH : SEARCHING) << c.name;
    }
}

// go infinite starts from empty tables; a plain go keeps what earlier searches stored.
TEST(GoInProcess, InfiniteClearsTheTablesAndPlainGoDoesNot) {
    // The engine state is shared with other tests, so whatever this test replaces in it has to be
    // put back at the end.
    EngineState& e = testEngine();
    e.host = SearchHost{};  // the wait ends at once instead of reading the test's stdin
    char depth4[] = "go depth 4";
    char depth1[] = "go depth 1";
    char infinite[] = "go infinite depth 1";

    // The key is taken before the search so that the same entry can be looked up after the board
    // has moved on to another position.
    uint64_t startKey = setPosition("startpos").hash;
    goCommand(e, depth4);
    // This has to hold first: if the entry had never been stored, finding it missing after the
    // infinite search would prove nothing.
    ASSERT_NE(transProbe(e.tt, startKey), nullptr);

    // A king and pawn ending can never lead back to the start position, so the two searches that
    // follow cannot store the start position's entry again. Its presence or absence depends on the
    // clearing alone.
    setPosition("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    goCommand(e, depth1);
    EXPECT_NE(transProbe(e.tt, startKey), nullptr);
    goCommand(e, infinite);
    EXPECT_EQ(transProbe(e.tt, startKey), nullptr);
    // Puts the real input host back for whoever uses the shared engine next.
    e.host = uciSearchHost();
}

// The clear before an analysis reads the input after each part of the table and ends at stop
// or quit; undisturbed it empties every entry, the overflow after the last bucket included.
TEST(GoInProcess, AnalysisClearReadsTheInputBetweenItsParts) {
    // A scripted input source. It counts how often it is asked and delivers one event at a chosen
    // poll, so the count shows how far the clearing got.
    struct Script {
        int polls = 0;
        int stopAt = 0;  // the poll that brings the event; 0: none
        InputEvent event = InputEvent::None;
    };
    // The lambda captures nothing, so it converts to a plain function pointer; its state travels
    // through `user`. Counting starts at 1 with the first poll, which is why a `stopAt` of 0 never
    // matches.
    auto poll = [](void* user, int) {
        Script& s = *static_cast<Script*>(user);
        return ++s.polls == s.stopAt ? s.event : InputEvent::None;
    };
    // The number of entries in 64 MiB, the size of one part. A 128 MiB table then has two full
    // parts, and the overflow makes a third step.
    constexpr uint64_t PART = (uint64_t(64) << 20) / sizeof(TransEntry);
    EngineState& e = testEngine();
    TransTable tt;
    ASSERT_TRUE(transAlloc(tt, 128));  // two parts and the overflow
    std::vector<uint64_t> keys;
    // The first entry, the last one of the first part and the first one of the second part: an
    // off-by-one at either edge would leave one of them standing. The low half of each key is the
    // index, the high half a distinct lock.
    for (uint64_t index : {uint64_t(0), PART - 1, PART})
        keys.push_back(uint64_t(0x1234 + index) << 32 | index);
    // The last bucket, filled: its entries run past the mask into the overflow.
    for (uint64_t lock = 1; lock <= 4; ++lock) keys.push_back(lock << 32 | tt.ttMask);
    // An undisturbed clear polls three times, once after each step. `isready` must not cut that
    // short, while a stop at the first poll ends it after one and a quit at the second after two.
    const struct {
        const char* name;
        int stopAt;
        InputEvent event;
        int polls;
    } cases[] = {
        {"undisturbed", 0, InputEvent::None, 3},
        {"isready", 1, InputEvent::IsReady, 3},
        {"stop", 1, InputEvent::Stop, 1},
        {"quit", 2, InputEvent::Quit, 2},
    };
    for (const auto& c : cases) {
        // Earlier cases have emptied the table wholly or in part, so it is filled afresh for each
        // one.
        for (uint64_t key : keys) transStore(tt, key, 5, 10, 10, MOVE_NONE);
        // All keys must be present together, the four sharing the last bucket included; a key that
        // had been pushed out would later pass as cleared.
        for (uint64_t key : keys) ASSERT_NE(transPeek(tt, key), nullptr) << c.name;
        Script script{0, c.stopAt, c.event};
        SearchContext& ctx = e.search;
        // The shared search context is given the local table and the scripted host, and the clear
        // is then called directly, so no search runs and the only polls counted are those of the
        // clear.
        searchStart(ctx, e.pos, tt, e.pawns, nullptr, e.params, SearchHost{&script, nullptr, poll},
                    getTime());
        ctx.info.mode = ANALYSING;
        searchClearTable(ctx);
        EXPECT_EQ(script.polls, c.polls) << c.name;
        // Quit sets both the quit request and the stop; a plain stop must not ask the program to
        // end.
        EXPECT_EQ(ctx.info.quitRequested, c.event == InputEvent::Quit) << c.name;
        EXPECT_EQ(ctx.info.stop == STOP_SEARCH,
                  c.event == InputEvent::Stop || c.event == InputEvent::Quit)
            << c.name;
        // Only a clear that ran to its end promises an empty table. After a stop or quit nothing
        // is claimed about what is left.
        if (c.polls == 3) {
            for (uint64_t key : keys)
                EXPECT_EQ(transPeek(tt, key), nullptr) << c.name << " " << key;
        }
    }
    // Starts the shared context again with the engine's own table and an empty host before the
    // local table is freed. Its last start would otherwise be the one given `tt` and a script that
    // has already gone out of scope.
    searchStart(e.search, e.pos, e.tt, e.pawns, nullptr, e.params, SearchHost{}, getTime());
    transFree(tt);
}

// --- Through the engine program ---

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

bool anyStartsWith(const std::vector<std::string>& lines, const std::string& prefix) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test that does not scan the rest. An empty list gives false.
    for (const std::string& l : lines)
        if (l.rfind(prefix, 0) == 0) return true;
    return false;
}

// The tests here call this after `wait()`, when the program has ended and writes nothing more to
// its log.
std::string logOf(const EngineProcess& p) { return readFile(p.dir() + "/logfile.txt"); }

// The rows agree with this arithmetic: 95 % of 60000 less a buffer of 1000 leaves 56000; a
// thirtieth of it is 1866 and 40 % is 22400. An increment of 1000 adds 800 to both, and pondering
// raises 2666 by a quarter to 3332. With a single move to go, 10000 leaves 8500 for both values.
// 45 moves to go give the same result as no count at all.
TEST(GoCommand, TimeAllotmentFromTheClockOfTheSideToMove) {
    // clang-format off
    struct Case {
        // Commands sent before the go. After `e2e4` Black is to move, so the row with `wtime 1000`
        // must come out as if only Black's 60000 and its increment had been given.
        std::vector<std::string> setup;
        const char* go;
        const char* logged;
    } cases[] = {
        {{}, "go wtime 60000 btime 60000", "max = 1866, abs = 22400"},
        {{}, "go wtime 60000 btime 60000 winc 1000 binc 1000", "max = 2666, abs = 23200"},
        {{}, "go ponder wtime 60000 btime 60000 winc 1000 binc 1000", "max = 3332, abs = 23200"},
        {{}, "go movestogo 1 wtime 10000 btime 10000", "max = 8500, abs = 8500"},
        {{}, "go movestogo 45 wtime 60000 btime 60000", "max = 1866, abs = 22400"},
        {{"position startpos moves e2e4"}, "go wtime 1000 btime 60000 binc 1000",
         "max = 2666, abs = 23200"},
        {{}, "go wtime 500 btime 60000", "max = 0, abs = 0"},
        // A negative increment counts as none.
        {{}, "go wtime 60000 btime 60000 winc -5000", "max = 1866, abs = 22400"},
        // Time Buffer set just before the go counts for it.
        {{"setoption name Time Buffer value 0"}, "go wtime 60000 btime 60000",
         "max = 1900, abs = 22800"},
        // Both given: the clock replaces the fixed time.
        {{}, "go movetime 100000 wtime 60000 btime 60000", "max = 1866, abs = 22400"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EngineProcess p;
        for (const std::string& s : c.setup) p.send(s);
        p.send(c.go);
        // The allotment is logged when the go is handled, so there is no need to let the search
        // use up its time. The pondering row could not answer without this or a ponderhit.
        p.send("stop");
        auto lines = p.readUntil("bestmove", 30000);
        EXPECT_FALSE(lines.empty()) << c.go;
        // The program has to end before its log is read.
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
        EXPECT_TRUE(contains(logOf(p), std::string("info string Time is limited: ") + c.logged))
            << c.go << "\n"
            << logOf(p);
    }
}

// Each row checks both what a go must report and what it must not, so a limit that is wrongly
// switched on is noticed as well. A mate in 3 is counted in half moves as 2 * 3 - 1 = 5, because
// the mating side makes the last move.
TEST(GoCommand, LimitsAndStatusAreLogged) {
    // clang-format off
    struct Case {
        const char* go;
        bool needsStop;  // nothing else ends the search
        // Most of these end in a line break, which pins the rest of the line: "3 half moves"
        // followed by more text would not match.
        std::vector<const char*> logged;
        // The bare word "limited" in the last row covers the depth, node, move and time reports at
        // once.
        std::vector<const char*> absent;
    } cases[] = {
        {"go depth 3", false, {"info string Depth is limited to 3 half moves\n",
                               "info string Search status is THINKING\n"},
         {"Infinite", "Time is limited", "Search status is ANALYSING"}},
        {"go mate 3", false, {"info string Mate in 5 half moves\n"}, {"Depth is limited"}},
        {"go nodes 5000", false, {"info string Nodes is limited to 5000 positions\n"},
         {"Depth is limited"}},
        {"go movetime 200", false, {"info string Fixed time per move: 200 ms\n"},
         {"Time is limited"}},
        {"go depth 2 searchmoves a2a3 h2h4", false, {"info string Moves is limited\n"}, {}},
        {"go depth 2 searchmoves", false, {}, {"Moves is limited"}},
        {"go depth x", true, {"info string Search status is THINKING\n"}, {"Depth is limited"}},
        // Only the clock of the side to move counts, and only with a number.
        {"go btime 0 binc 100", true, {"info string Search status is THINKING\n"},
         {"Time is limited"}},
        {"go wtime x btime 5000", true, {}, {"Time is limited"}},
        {"go", true, {"info string Search status is THINKING\n"}, {"limited", "Fixed"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        EngineProcess p;
        p.send(c.go);
        // A go whose limit is missing or has no number runs without one, so it answers only after
        // a stop.
        if (c.needsStop) p.send("stop");
        auto lines = p.readUntil("bestmove", 30000);
        EXPECT_FALSE(lines.empty()) << c.go;
        p.send("quit");
        p.wait();
        std::string log = logOf(p);
        for (const char* s : c.logged) EXPECT_TRUE(contains(log, s)) << c.go << ": " << s;
        for (const char* s : c.absent) EXPECT_FALSE(contains(log, s)) << c.go << ": " << s;
    }
}

TEST(GoCommand, SearchMovesRestrictTheRootMoves) {
    EngineProcess p;
    p.send("go depth 3 searchmoves a2a3");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    // Only the start is compared, because a ponder move may follow the best move on the same line.
    EXPECT_EQ(lines.back().rfind("bestmove a2a3", 0), 0u) << lines.back();
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(GoCommand, MateSearchFindsTheMate) {
    EngineProcess p;
    // A back-rank mate: the black king is shut in by its own pawns, and the rook on a1 mates on
    // a8.
    p.send("position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    p.send("go mate 1");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    // The whole line is compared here: after mate there is no reply to ponder on.
    EXPECT_EQ(lines.back(), "bestmove a1a8");
    p.send("quit");
    p.wait();
}

TEST(GoCommand, AnswersAreFollowedByAnEmptyLine) {
    EngineProcess p;
    p.send("go depth 2");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    std::string next;
    // The line after the answer must arrive by itself, without another command being sent.
    ASSERT_TRUE(p.readLine(next, 5000));
    EXPECT_EQ(next, "");

    // A finished game still gets an answer, the null move, so that the GUI does not wait.
    p.send("position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");  // stalemate
    p.send("go depth 2");
    lines = p.readUntil("bestmove", 30000);
    // The next check indexes the line before the last, so there must be at least two.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "info string No legal move found. Start a new game.");
    EXPECT_EQ(lines.back(), "bestmove 0000");
    ASSERT_TRUE(p.readLine(next, 5000));
    EXPECT_EQ(next, "");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(GoCommand, DepthZeroSetsNoLimit) {
    EngineProcess p;
    p.send("go depth 0");
    // Depth 4 is reached only because nothing limits the search.
    ASSERT_FALSE(p.readUntil("info depth 4", 30000).empty());
    // With no limit set, nothing but this ends the search.
    p.send("stop");
    ASSERT_FALSE(p.readUntil("bestmove", 30000).empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_FALSE(contains(logOf(p), "Depth is limited"));
}

TEST(GoCommand, MovetimeSearchAnswersOnItsOwn) {
    EngineProcess p;
    p.send("go movetime 300");
    // No stop is sent; the search has to end through its fixed time of 300 ms.
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back(), "bestmove 0000");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(GoCommand, ClockBelowTheTimeBufferStillGivesAMove) {
    EngineProcess p;
    // 500 ms is the clock for which the allotment test expects 0 for both values.
    p.send("go wtime 500 btime 500");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("bestmove ", 0), 0u);
    // The first 13 characters are exactly "bestmove 0000", so a null move would be caught even
    // with more text behind it.
    EXPECT_NE(lines.back().substr(0, 13), "bestmove 0000");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

// A GUI that sends the clock as it stands may send zero or less after a slow move: that is a
// clock with no usable time, answered at once with a legal move, not a search without limit.
TEST(GoCommand, EmptyClockAnswersAtOnceWithALegalMove) {
    // The number of moves decides whose clock counts: none or two leave White to move, one leaves
    // Black. An increment does not rescue an empty clock, since the log must still show 0 for both
    // values.
    struct Case {
        std::vector<std::string> moves;  // from the start position
        const char* go;
        const char* then;  // sent right after the go, or null
    } cases[] = {
        {{}, "go wtime 0 btime 5000 winc 1000 binc 1000", nullptr},
        {{}, "go wtime -50 btime 5000", nullptr},
        {{}, "go wtime 0 btime 0 winc 1000 binc 1000", nullptr},
        {{"e2e4"}, "go wtime 5000 btime 0 winc 1000 binc 1000", nullptr},
        {{"e2e4"}, "go btime -1 wtime -1 movestogo 3", nullptr},
        {{"e2e4", "e7e5"}, "go ponder wtime 0 btime 0", "ponderhit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.go);
        EngineProcess p;
        std::string position = "position startpos";
        // The keyword is added only when moves follow it.
        if (!c.moves.empty()) position += " moves";
        for (const std::string& m : c.moves) position += " " + m;
        p.send(position);
        // Waits until the program is up and has handled the position, so that the one second
        // allowed below measures the answer to the go and not the start of the process.
        p.send("isready");
        ASSERT_FALSE(p.readUntil("readyok").empty());
        p.send(c.go);
        if (c.then) p.send(c.then);
        auto lines = p.readUntil("bestmove", 1000);
        ASSERT_FALSE(lines.empty()) << "no answer within a second";
        // Legality is judged in the position after the moves, with the side to move that the
        // engine saw.
        std::vector<std::string> legal = legalMoveTexts("startpos", c.moves);
        EXPECT_NE(std::find(legal.begin(), legal.end(), bestMoveOf(lines.back())), legal.end())
            << lines.back();
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
        EXPECT_TRUE(contains(logOf(p), "info string Time is limited: max = 0, abs = 0\n"));
    }
}

// A node limit may stop the search before its first root move is done: the answer is still
// a legal move (the first the search takes up), with every other setting too. Only a position
// without a move answers the null move.
TEST(GoCommand, TinyNodeLimitsAnswerALegalMove) {
    const std::string middlegame =
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    const std::string blackToMove = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";
    // clang-format off
    struct Case {
        // The settings vary because several threads or several lines could each leave the search
        // without a finished first move in their own way.
        std::vector<std::string> setup;
        std::string fen;
        const char* go;
        std::vector<std::string> allowed;  // empty: any legal move
    } cases[] = {
        {{}, "startpos", "go nodes 1", {}},
        {{}, "startpos", "go nodes 2", {}},
        {{}, "startpos", "go nodes 10", {}},
        {{}, middlegame, "go nodes 1", {}},
        {{}, blackToMove, "go nodes 2", {}},
        {{}, "4k3/8/8/8/8/8/8/r3K3 w - - 0 1", "go nodes 1", {}},  // in check
        {{}, "startpos", "go nodes 1 searchmoves h2h3 a2a3", {"h2h3", "a2a3"}},
        {{"setoption name MultiPV value 3"}, middlegame, "go nodes 1", {}},
        {{"setoption name Threads value 2"}, "startpos", "go nodes 1", {}},
        {{"setoption name Threads value 2", "setoption name MultiPV value 2"}, blackToMove,
         "go nodes 10 searchmoves g8f6", {"g8f6"}},
        {{}, "startpos", "go nodes 1 depth 3", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen + " " + c.go);
        EngineProcess p;
        for (const std::string& s : c.setup) p.send(s);
        // The start position has its own keyword in the protocol; anything else needs `fen` in
        // front.
        p.send(c.fen == "startpos" ? "position startpos" : "position fen " + c.fen);
        p.send(c.go);
        auto lines = p.readUntil("bestmove", 30000);
        ASSERT_FALSE(lines.empty());
        std::string best = bestMoveOf(lines.back());
        std::vector<std::string> legal = legalMoveTexts(c.fen);
        EXPECT_NE(std::find(legal.begin(), legal.end(), best), legal.end()) << lines.back();
        // A legal move is not enough when `searchmoves` is given: the fallback must also come from
        // the listed moves.
        if (!c.allowed.empty()) {
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), best), c.allowed.end()) << best;
        }
        // The report of a finished game must not appear merely because the search ended too early
        // to finish a move.
        EXPECT_FALSE(anyStartsWith(lines, "info string No legal move"));
        p.send("quit");
        EXPECT_EQ(p.wait(), 0);
    }

    // The counterpart: a rook on a8 has mated the black king, so here the null move is the right
    // answer and its report comes first.
    EngineProcess p;
    p.send("position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");  // mated
    p.send("go nodes 1");
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "info string No legal move found. Start a new game.");
    EXPECT_EQ(lines.back(), "bestmove 0000");
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

// --- Input during a search ---

TEST(SearchInput, StopEndsAnInfiniteSearch) {
    EngineProcess p;
    p.send("go infinite");
    // Seeing depth 2 shows that the clearing is over and the search is running, so the stop is met
    // by the search itself.
    ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
    p.send("stop");
    auto lines = p.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    std::string log = logOf(p);
    EXPECT_TRUE(contains(log, "info string Infinite\n"));
    EXPECT_TRUE(contains(log, "info string Search status is ANALYSING\n"));
    EXPECT_TRUE(contains(log, "info string Aborting search\n"));
}

// Commands that arrive with go infinite are read while its table is cleared: isready is answered
// before any line of the search, and quit ends the program before it searched.
TEST(SearchInput, CommandsDuringTheClearOfAnAnalysis) {
    for (const char* after : {"isready\nstop\n", "quit\n"}) {
        EngineProcess p;
        // A larger table makes the clearing take longer, with four parts of 64 MiB. The `isready`
        // that follows waits until the table has been set up.
        p.send("setoption name Hash value 256");
        p.send("isready");
        ASSERT_FALSE(p.readUntil("readyok", 30000).empty());
        // Everything goes out in a single write, so the later commands are already on their way
        // when the clearing begins.
        p.sendRaw(std::string("go infinite\n") + after);
        const bool quit = after[0] == 'q';
        // After a quit no bestmove is expected, so the output is read to its end instead of
        // waiting for one.
        std::vector<std::string> lines = quit ? p.readAll(10000) : p.readUntil("bestmove", 10000);
        // Gives the index of the first line with the prefix, or -1. Indexes are needed because the
        // order of the lines matters here.
        const auto firstOf = [&](const std::string& prefix) {
            for (size_t k = 0; k < lines.size(); ++k)
                if (lines[k].rfind(prefix, 0) == 0) return int(k);
            return -1;
        };
        if (quit) {
            EXPECT_EQ(firstOf("info depth"), -1);
            EXPECT_EQ(firstOf("bestmove"), -1);
        } else {
            ASSERT_GE(firstOf("readyok"), 0);
            // The stop may end the search before it reports any depth, so a missing depth line is
            // accepted as well.
            EXPECT_TRUE(firstOf("info depth") == -1 || firstOf("readyok") < firstOf("info depth"));
            const int best = firstOf("bestmove");
            ASSERT_GE(best, 0);
            const std::vector<std::string> legal = legalMoveTexts(START_FEN);
            EXPECT_NE(std::find(legal.begin(), legal.end(), bestMoveOf(lines[size_t(best)])),
                      legal.end());
            p.send("quit");
        }
        EXPECT_EQ(p.wait(), 0) << after;
    }
}

TEST(SearchInput, StopWithCarriageReturnIsHonoured) {
    EngineProcess p;
    p.send("go infinite");
    ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
    // If the carriage return stayed on the line, "stop\r" would not be recognised and the infinite
    // search would run into the timeout below. Both commands arrive in one write and must still be
    // told apart.
    p.sendRaw("isready\r\nstop\r\n");
    auto lines = p.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(anyStartsWith(lines, "readyok"));
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(SearchInput, IsreadyIsAnsweredAndTheSearchGoesOn) {
    EngineProcess p;
    p.send("go infinite");
    ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
    p.send("isready");
    auto lines = p.readUntil("readyok", 5000);
    ASSERT_FALSE(lines.empty());
    // The lines up to `readyok` must not contain an answer, which would mean that the query had
    // ended the search.
    EXPECT_FALSE(anyStartsWith(lines, "bestmove"));
    EXPECT_TRUE(p.running());
    p.send("stop");
    EXPECT_FALSE(p.readUntil("bestmove", 10000).empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
}

TEST(SearchInput, OtherCommandsDuringASearchAreDropped) {
    EngineProcess p;
    p.send("go infinite");
    ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
    p.send("setoption name Hash value 64");
    p.send("uci");
    p.send("position startpos moves e2e4");
    p.send("go depth 1");
    p.send(std::string(600, 'x'));  // read in pieces, each dropped
    // Input is read in order, so once `readyok` is back, all commands sent before it have been
    // consumed and any reply to them would be among these lines.
    p.send("isready");
    auto lines = p.readUntil("readyok", 5000);
    ASSERT_FALSE(lines.empty());
    EXPECT_FALSE(anyStartsWith(lines, "uciok"));
    EXPECT_FALSE(anyStartsWith(lines, "id name"));
    EXPECT_FALSE(anyStartsWith(lines, "bestmove"));
    p.send("stop");
    lines = p.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    // The dropped position command left white to move in the start position.
    p.send("go depth 1 searchmoves e2e4");
    lines = p.readUntil("bestmove", 10000);
    ASSERT_FALSE(lines.empty());
    // Had the dropped position been applied, Black would be to move and e2e4 would not be a legal
    // move to restrict the search to.
    EXPECT_EQ(lines.back().rfind("bestmove e2e4", 0), 0u);
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    std::string log = logOf(p);
    // The command is logged as it was received, but the report that the setting took effect must
    // be missing.
    EXPECT_TRUE(contains(log, "setoption name Hash value 64\n"));
    EXPECT_FALSE(contains(log, "info string Hash is set to value 64"));
}

TEST(SearchInput, QuitOrEndOfInputEndsTheProgramWithoutBestmove) {
    // The end of the input must have the same effect as a quit, or the program would go on
    // searching with nobody left to stop it.
    for (bool closeInput : {false, true}) {
        EngineProcess p;
        p.send("go infinite");
        ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
        if (closeInput)
            p.closeInput();
        else
            p.send("quit");
        // Reading to the end of the output makes the absence of an answer certain, not just late.
        auto rest = p.readAll(10000);
        EXPECT_FALSE(anyStartsWith(rest, "bestmove")) << closeInput;
        EXPECT_EQ(p.wait(), 0) << closeInput;
        EXPECT_TRUE(contains(logOf(p), "info string Corvanth is quitting.")) << closeInput;
        // The search unwinds without a word: the quitting report follows the quit at once.
        if (!closeInput) {
            EXPECT_TRUE(contains(logOf(p), "\nquit\n\ninfo string Corvanth is quitting.\n"));
        }
    }
}

// --- Pondering and the wait after the last iteration ---

TEST(Ponder, PonderhitUnderAClockSwitchesToThinking) {
    EngineProcess p;
    p.send("position startpos moves e2e4");
    p.send("go ponder wtime 6000 btime 6000");
    // A depth line shows that pondering is under way before the hit is sent.
    ASSERT_FALSE(p.readUntil("info depth 1", 30000).empty());
    p.send("ponderhit");
    // The thinking search stops by the clock on its own.
    auto lines = p.readUntil("bestmove", 30000);
    ASSERT_FALSE(lines.empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    std::string log = logOf(p);
    EXPECT_TRUE(contains(log, "info string Search status is PONDERING\n"));
    EXPECT_TRUE(contains(log, "info string Switch from pondering to thinking\n"));
}

TEST(Ponder, PonderhitWithoutAClockAnswersAtOnce) {
    EngineProcess p;
    // Without a clock nothing would limit the thinking that follows, so the hit itself has to end
    // the search.
    p.send("go ponder");
    ASSERT_FALSE(p.readUntil("info depth 2", 30000).empty());
    p.send("ponderhit");
    ASSERT_FALSE(p.readUntil("bestmove", 10000).empty());
    p.send("quit");
    EXPECT_EQ(p.wait(), 0);
    EXPECT_TRUE(contains(logOf(p), "info string Has searched enough the ponder move: aborting\n"));
}

// A search that is over before stop or ponderhit (depth reached, or no legal move at all)
// holds its answer: the GUI may hear bestmove only after releasing it.
TEST(Ponder, FinishedAnalysisWaitsForStopOrPonderhit) {
    // In both positions Black is to move and has no legal move; in the first the queen on b7 gives
    // mate, in the second the king on a8 is not in check.
    const char* mate = "position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1";
    const char* stalemate = "position fen k7/8/1Q6/8/8/8/8/7K b - - 0 1";
    const std::string noMove = "info string No legal move found. Start a new game.";
    struct Case {
        const char* position;
        const char* go;
        const char* release;
        const char* answer;  // prefix of the last line
    } cases[] = {
        {"position startpos", "go infinite depth 2", "stop", "bestmove "},
        {"position startpos", "go ponder depth 2", "stop", "bestmove "},
        {"position startpos", "go ponder depth 2", "ponderhit", "bestmove "},
        {"position startpos", "go ponder depth 2 wtime 60000 btime 60000", "ponderhit",
         "bestmove "},
        {mate, "go infinite", "stop", "bestmove 0000"},
        {stalemate, "go ponder", "ponderhit", "bestmove 0000"},
        {mate, "go ponder wtime 60000 btime 60000", "ponderhit", "bestmove 0000"},
        {stalemate, "go ponder", "stop", "bestmove 0000"},
    };
    for (const Case& c : cases) {
        std::string name = std::string(c.position) + " / " + c.go + " / " + c.release;
        EngineProcess p;
        p.send(c.position);
        p.send(c.go);
        // The wait is announced by this line, so everything read up to here was written before any
        // release was sent.
        auto lines = p.readUntil("info string Waiting for stop, quit, or ponderhit", 30000);
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_FALSE(anyStartsWith(lines, "bestmove")) << name;
        // The report of the finished game is held back together with the answer.
        EXPECT_FALSE(anyStartsWith(lines, noMove)) << name;
        p.send("isready");  // still answered while waiting
        lines = p.readUntil("readyok", 5000);
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_FALSE(anyStartsWith(lines, "bestmove")) << name;
        p.send(c.release);
        lines = p.readUntil("bestmove", 10000);
        ASSERT_FALSE(lines.empty()) << name;
        EXPECT_EQ(lines.back().rfind(c.answer, 0), 0u) << name << ": " << lines.back();
        // The report must appear after the release exactly when the null move is expected, and
        // must be missing after an ordinary depth-limited search.
        bool finished = std::string(c.answer) == "bestmove 0000";
        EXPECT_EQ(anyStartsWith(lines, noMove), finished) << name;
        p.send("quit");
        EXPECT_EQ(p.wait(), 0) << name;
    }
}

TEST(Ponder, QuitDuringTheWaitOfAFinishedGameGivesNoAnswer) {
    EngineProcess p;
    p.send("position fen k7/1Q6/1K6/8/8/8/8/8 b - - 0 1");
    p.send("go infinite");
    // The quit is sent only once the search is over and the program is waiting, so this tests the
    // wait and not the search.
    ASSERT_FALSE(p.readUntil("info string Waiting for stop, quit, or ponderhit", 30000).empty());
    p.send("quit");
    auto rest = p.readAll(10000);
    // A quit releases neither the held answer nor the report that goes with it.
    EXPECT_FALSE(anyStartsWith(rest, "bestmove"));
    EXPECT_FALSE(anyStartsWith(rest, "info string No legal move"));
    EXPECT_EQ(p.wait(), 0);
}

}  // namespace
