// Iterative deepening driver, node tick, node searches and quiescence. Every function takes the
// search context; none reads a global.
#pragma once

#include "search/context.h"

// Runs the whole search of ctx.pos under ctx.info's limits; the answer is left in
// ctx.info.bestMove and ponderMove (0 when there is no move).
void searchRoot(SearchContext& ctx);
// A pondering or analysing search's wait for stop, ponderhit or quit, for an answer that needs
// no search; at once in the other modes.
void searchWait(SearchContext& ctx);
// Empties the shared table before an analysis, a part at a time with the input read between
// parts, so that stop, isready and quit are answered while a table of some GB is cleared. A
// stop or quit ends the clearing: the search it was for is over, and entries of earlier searches
// are what any table holds.
void searchClearTable(SearchContext& ctx);
// The nodes of the search, its helper threads' included.
uint64_t searchNodes(const SearchContext& ctx);
// Positions the tables answered, all threads together.
uint64_t searchTbHits(const SearchContext& ctx);
int searchPV(SearchContext& ctx, int alpha, int beta, int depth, Move* pv);
int searchZero(SearchContext& ctx, int beta, int depth, Move* pv, int nodeFlags);
int searchCheck(SearchContext& ctx, int beta, int depth, Move* pv, int nodeFlags);
int quiesce(SearchContext& ctx, int alpha, int beta, int qdepth, Move* pv);
int quiesceCheck(SearchContext& ctx, int alpha, int beta, int qdepth, Move* pv);

// A quiet move that failed high at remaining depth `depth`: raise its history counter (all
// counters halve once one passes HISTORY_LIMIT) and make it the first killer of its ply.
void updateHistoryAndKillers(Heuristics& heur, PlyState& ss, const Position& pos, Move m,
                             int depth);

// nodeFlags bits of the zero-window searches.
enum NodeFlag : int { NODE_CUT = 1, NODE_NULL = 2, NODE_LATE = 4 };

// Keeps the PV of a node: m followed by the child's line, ended by a 0.
inline void pvUpdate(Move* pv, const Move* childPV, int ply, Move m) {
    pv[ply] = m;
    int k = ply + 1;
    for (; k < PV_SIZE - 1 && childPV[k]; ++k) pv[k] = childPV[k];
    pv[k] = MOVE_NONE;
}

inline bool isMateScore(int v) { return v >= MATE_BOUND || v <= -MATE_BOUND; }

// A position met again 4, 6, 8 ... plies back within the fifty-move window (the game before
// the root included) scores as a draw; one earlier occurrence is enough.
inline bool isRepetition(const Position& pos) {
    if (pos.fifty < 4) return false;
    for (int i = 4; i <= pos.fifty && pos.historyCount - i >= 0; i += 2)
        if (pos.keyHistory[pos.historyCount - i] == pos.hash) return true;
    return false;
}
