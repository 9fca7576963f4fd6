// Time control: when a timed search may stop, and when it gets more time.
#include "search/timeman.h"

#include "platform/output.h"

namespace {
constexpr int MOVES_TO_GO = 30;
constexpr int DROP_FOR_EXTENSION = 30;

// A drop of 30 cp buys half the allotment, each further 10 cp another half.
int64_t dropExtension(const TimeControl& tc, int32_t drop) {
    // Integer division makes steps: drops of 30 to 39 give half the allotment, 40 to 49 a whole
    // one. Callers pass at least 30, so the result is never negative.
    return tc.allotted * ((drop - 20) / 10) / 2;
}

TimeStep stopOnTime(const TimeControl& tc, SearchInfo& si, int64_t now) {
    si.stop = STOP_SEARCH;
    return TimeStep{true, SearchNote::TimeSpent, now - tc.startTime};
}

TimeStep extended(const TimeControl& tc, int64_t now) {
    return TimeStep{true, SearchNote::TimeExtended, now - tc.startTime};
}
}  // namespace

// Reads `tc.startTime`, which must be set before the call. With 60000 ms, 1000 ms increment, no
// move count and no buffer, usable is 57000, the soft limit 1900 + 800 = 2700 ms (3375 with
// ponder) and the hard limit 800 + 22800 = 23600 ms.
void timeAllot(TimeControl& tc, int64_t time, int64_t inc, int64_t movesToGo, bool ponder,
               int64_t bufferMs) {
    tc.timeLimited = 1;
    int64_t usable = time * 95 / 100 - bufferMs;
    if (usable <= 0) usable = 0;
    if (movesToGo < 1 || movesToGo > MOVES_TO_GO) movesToGo = MOVES_TO_GO;
    int64_t base = usable / movesToGo + inc * 4 / 5;
    int64_t max = ponder ? base + base / 4 : base;
    if (max > usable) max = usable;
    int64_t abs = inc * 4 / 5 + usable * 2 / 5;
    // Raised to `max` first, then capped: since `max` is already within `usable`, the hard stop
    // never falls before the soft one. With one move to go, both become `usable`.
    if (abs < max) abs = max;
    if (abs > usable) abs = usable;
    tc.allotted = max;
    tc.softStop = tc.startTime + max;
    tc.hardStop = tc.startTime + abs;
}

void timeExtend(TimeControl& tc, int64_t x) {
    int64_t target = tc.softStop + x;
    // Repeated extensions add up, but never move the soft stop past the hard one.
    tc.softStop = target < tc.hardStop ? target : tc.hardStop;
}

void timeNoHashMove(TimeControl& tc) { timeExtend(tc, tc.allotted / 2); }

void timeEndOfIteration(TimeControl& tc, SearchInfo& si) {
    if (si.stop || (si.mode != THINKING && si.mode != PONDERING) || !tc.timeLimited) return;
    // While pondering this does not stop the search; `ponderHit` makes the same test once the mode
    // changes.
    if (si.iterDepth >= 8 && (si.rootMoveCount == 1 || tc.mateIterations >= 3) &&
        si.mode == THINKING) {
        si.stop = STOP_SEARCH;
        return;
    }
    if (getTime() - tc.startTime >= tc.allotted / 2) {
        // A score drop takes precedence over a changed best move, so one iteration earns only one
        // extension.
        if (tc.prevScore >= si.bestScore + DROP_FOR_EXTENSION)
            timeExtend(tc, dropExtension(tc, tc.prevScore - si.bestScore));
        else if (si.bestChanged)
            timeExtend(tc, tc.allotted / 2);
    }
}

TimeStep timePoll(TimeControl& tc, SearchInfo& si) {
    if (si.stop || si.mode != THINKING || !tc.timeLimited) return {};
    int64_t now = getTime();
    if (now <= tc.softStop) return {};
    // Tested before any extension, so neither a falling score nor a changing move can carry the
    // search past this limit.
    if (now >= tc.hardStop) return stopOnTime(tc, si, now);
    // No root move finished yet in this iteration: compare the two iterations before it.
    if (si.bestScore == -INFINITE_SCORE) {
        if (tc.olderScore >= tc.prevScore + DROP_FOR_EXTENSION) {
            timeExtend(tc, dropExtension(tc, tc.olderScore - tc.prevScore));
            return extended(tc, now);
        }
    } else if (tc.prevScore >= si.bestScore + DROP_FOR_EXTENSION) {
        timeExtend(tc, dropExtension(tc, tc.prevScore - si.bestScore));
        return extended(tc, now);
    }
    // Past the soft stop, the search ends only when the best move is stable and no re-search is
    // running; otherwise it gets another half allotment.
    if (!si.researching && !si.bestChanged) return stopOnTime(tc, si, now);
    timeExtend(tc, tc.allotted / 2);
    return extended(tc, now);
}

SearchNote ponderHit(const TimeControl& tc, SearchInfo& si) {
    bool enough = si.iterDepth >= 8 && (si.rootMoveCount == 1 || tc.mateIterations >= 3);
    si.mode = THINKING;
    // Time spent pondering counts, as the limits run from `startTime`.
    if (enough || getTime() > tc.hardStop) {
        si.stop = STOP_SEARCH;
        return SearchNote::PonderEnough;
    }
    return SearchNote::PonderToThinking;
}
