// Time control: when a timed search may stop, and when it gets more time.
#include "search/timeman.h"

#include "platform/output.h"

namespace {
constexpr int MOVES_TO_GO = 30;
constexpr int DROP_FOR_EXTENSION = 30;

// A drop of 30 cp buys half the allotment, each further 10 cp another half.
int64_t dropExtension(const SearchInfo& si, int32_t drop) {
    return si.allotted * ((drop - 20) / 10) / 2;
}

void logTimeExtended(const SearchInfo& si, int64_t now) {
    outPrint(OUT_LOG, "info string Time is extended in search: time = %lld\n",
             (long long)(now - si.startTime));
}

void abortOnTime(SearchInfo& si, int64_t now) {
    si.status = STOPPED;
    outPrint(OUT_LOG, "info string Aborting search: time spent = %lld\n",
             (long long)(now - si.startTime));
}
}  // namespace

void timeAllot(SearchInfo& si, int64_t time, int64_t inc, int64_t movesToGo, bool ponder,
               int64_t bufferMs) {
    si.timeLimited = 1;
    int64_t usable = time * 95 / 100 - bufferMs;
    if (usable <= 0) usable = 0;
    if (movesToGo < 1 || movesToGo > MOVES_TO_GO) movesToGo = MOVES_TO_GO;
    int64_t base = usable / movesToGo + inc * 4 / 5;
    int64_t max = ponder ? base + base / 4 : base;
    if (max > usable) max = usable;
    int64_t abs = inc * 4 / 5 + usable * 2 / 5;
    if (abs < max) abs = max;
    if (abs > usable) abs = usable;
    outPrint(OUT_LOG, "info string Time is limited: ");
    outPrint(OUT_LOG, "max = %lld, ", (long long)max);
    outPrint(OUT_LOG, "abs = %lld\n", (long long)abs);
    si.allotted = max;
    si.softStop = si.startTime + max;
    si.hardStop = si.startTime + abs;
}

void timeExtend(SearchInfo& si, int64_t x) {
    int64_t target = si.softStop + x;
    si.softStop = target < si.hardStop ? target : si.hardStop;
}

void timeNoHashMove(SearchInfo& si) { timeExtend(si, si.allotted / 2); }

void timeEndOfIteration(SearchInfo& si) {
    if ((si.status != THINKING && si.status != PONDERING) || !si.timeLimited) return;
    if (si.iterDepth >= 8 && (si.rootMoveCount == 1 || si.mateIterations >= 3) &&
        si.status == THINKING) {
        si.status = STOPPED;
        return;
    }
    if (getTime() - si.startTime >= si.allotted / 2) {
        if (si.prevScore >= si.bestScore + DROP_FOR_EXTENSION)
            timeExtend(si, dropExtension(si, si.prevScore - si.bestScore));
        else if (si.bestChanged)
            timeExtend(si, si.allotted / 2);
    }
}

void timePoll(SearchInfo& si) {
    if (si.status != THINKING || !si.timeLimited) return;
    int64_t now = getTime();
    if (now <= si.softStop) return;
    if (now >= si.hardStop) {
        abortOnTime(si, now);
        return;
    }
    // No root move finished yet in this iteration: compare the two iterations before it.
    if (si.bestScore == -INFINITE_SCORE) {
        if (si.olderScore >= si.prevScore + DROP_FOR_EXTENSION) {
            timeExtend(si, dropExtension(si, si.olderScore - si.prevScore));
            logTimeExtended(si, now);
            return;
        }
    } else if (si.prevScore >= si.bestScore + DROP_FOR_EXTENSION) {
        timeExtend(si, dropExtension(si, si.prevScore - si.bestScore));
        logTimeExtended(si, now);
        return;
    }
    if (si.researching || si.bestChanged) {
        timeExtend(si, si.allotted / 2);
        logTimeExtended(si, now);
    } else {
        abortOnTime(si, now);
    }
}

void ponderHit(SearchInfo& si) {
    bool enough = si.iterDepth >= 8 && (si.rootMoveCount == 1 || si.mateIterations >= 3);
    if (enough || getTime() > si.hardStop) {
        si.status = STOPPED;
        outPrint(OUT_LOG, "info string Has searched enough the ponder move: aborting\n");
    } else {
        si.status = THINKING;
        outPrint(OUT_LOG, "info string Switch from pondering to thinking\n");
    }
}
