// Time control: the allotment from the clock and the rules that stop or extend a timed search.
#pragma once

#include <cstdint>

#include "search/context.h"

// Sets the allotment from the mover's clock and increment (both positive or zero).
void timeAllot(TimeControl& tc, int64_t time, int64_t inc, int64_t movesToGo, bool ponder,
               int64_t bufferMs);
void timeExtend(TimeControl& tc, int64_t x);
void timeNoHashMove(TimeControl& tc);  // root without a hash move
// The rules read the main thread's iteration and may stop it (its stop).
// After each iteration (thinking or pondering, timed).
void timeEndOfIteration(TimeControl& tc, SearchInfo& si);
// What a poll of the clock did, for the log: nothing, more time or the stop, `elapsed` ms into
// the search.
struct TimeStep {
    bool noted = false;
    SearchNote note = SearchNote::TimeExtended;
    int64_t elapsed = 0;
};
TimeStep timePoll(TimeControl& tc, SearchInfo& si);  // at an input poll of the node tick (thinking)
// Thinking from now on, or stopped when the move was searched enough; the note says which.
SearchNote ponderHit(const TimeControl& tc, SearchInfo& si);
