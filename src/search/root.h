// The parts of the root search, shared by its files: the driver (root.cpp), the root moves and
// their lines (rootmoves.cpp), the records it reports (progress.cpp), and the input, the waits
// and the node tick (tick.cpp). Nothing outside search/ includes it.
#pragma once

#include <cstdint>
#include <vector>

#include "search/node.h"
#include "search/strength.h"

// One root move with an exact score and its line, for MultiPV.
struct RootLine {
    Move move;
    int value;
    Move pv[PV_SIZE];
};

inline bool isHelper(const SearchContext& ctx) { return ctx.role == ThreadRole::Helper; }
bool tablesLoaded(const SearchContext& ctx);

// rootmoves.cpp
Move bookAnswer(SearchContext& ctx, MoveList& list);
void prepareRootMoves(SearchContext& ctx, MoveList& list, Move hashMove);
Move firstRootMove(const MoveList& list);
Move selectRootMove(MoveList& list, int k);
bool rootExtended(const Position& pos, Move m, bool check, int moveCount);
int keepRootLine(std::vector<RootLine>& top, int lines, Move m, int value, const Move* childPV);
void playLevelLine(SearchContext& ctx, const StrengthLevel& level,
                   const std::vector<RootLine>& done, int doneDepth, uint64_t seed);

// progress.cpp
int firstLineDepth(const SearchContext& ctx);
void reportCurrMove(SearchContext& ctx, Move m);
void reportNoMove(SearchContext& ctx);
// multipv 0: the one-line form without the field.
void reportLine(SearchContext& ctx, int depth, int value, const Move* pv, int multipv = 0);
void reportIterationEnd(SearchContext& ctx, int depth);
void reportProgress(SearchContext& ctx, int64_t now);

// tick.cpp
void applyInput(SearchContext& ctx, InputEvent event);
void waitForStop(SearchContext& ctx);
void levelPause(SearchContext& ctx);
int takeHelperLine(SearchContext& ctx, Move* rootPV);
