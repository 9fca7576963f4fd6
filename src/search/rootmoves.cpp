// The root moves: the book's answer, the list and its order, the tables' ranking, the moves that
// keep the full depth, the kept lines of MultiPV and a limited strength's choice among them.
#include <algorithm>
#include <string>

#include "movegen/movegen.h"
#include "search/root.h"

namespace {

constexpr int HASH_MOVE_SCORE = 49152;
constexpr int TACTICAL_SCORE = 16384;

bool isSearchMove(const SearchBounds& b, Move m) {
    for (int k = 0; k < SEARCH_MOVES_ROOM && b.searchMoves[k]; ++k)
        if (b.searchMoves[k] == m) return true;
    return false;
}

// Step 5, last. Endgame tables: a root they hold keeps only the moves of its best outcome, by
// the DTZ tables a win that the fifty-move rule still allows. The helpers search the same
// moves. Ranked by DTZ, every move kept keeps the outcome, so nothing below needs the tables:
// the search chooses among the moves by its own scores, whose bounds a table win far beyond
// every evaluation would only blunt. Ranked by WDL alone, a won root still probes below, so
// that the search heads for the captures and pawn moves that keep the win.
void rankRootByTables(SearchContext& ctx, MoveList& list) {
    SearchInfo& si = ctx.info;
    if (!si.tbPieces || isHelper(ctx) || popcount(ctx.pos.occupied[2]) > ctx.tb->largest) return;
    TbRootRanking ranking;
    int score = 0;
    if (!tbRankRoot(*ctx.tb, ctx.pos, ctx.params.tbRule50, ranking) ||
        !tbFilterRoot(ranking, ctx.params.tbRule50, list, score))
        return;
    si.tbHits += uint64_t(ranking.ranked.count);
    si.rootInTables = true;
    si.rootTableScore = score;
    if (ranking.byDtz || score <= 0) {
        si.tbPieces = 0;
        ctx.params.tbProbeLimit = 0;  // for the helpers, which take the main thread's settings
    }
    SearchBounds& b = ctx.bounds;
    b.movesLimited = 1;
    for (int k = 0; k < list.count; ++k) b.searchMoves[k] = list.moves[k].move;
    b.searchMoves[list.count] = MOVE_NONE;
}

}  // namespace

// Step 1. Book: a move from the opening book when the settings and the game allow, and when
// it is one of the moves the search is limited to. The candidates are shown through the host.
Move bookAnswer(SearchContext& ctx, MoveList& list) {
    const SearchParams& opt = ctx.params;
    if (!ctx.book || !opt.useBook || ctx.pos.historyCount > opt.bookMoveLimit) return MOVE_NONE;
    std::string shown;
    Move m = bookMove(*ctx.book, ctx.pos, list, opt.showBookMoves ? &shown : nullptr);
    if (!shown.empty()) {
        SearchReport r = reportOf(ReportKind::BookLine);
        r.text = shown.c_str();
        searchReport(ctx, r);
    }
    return m && (!ctx.bounds.movesLimited || isSearchMove(ctx.bounds, m)) ? m : MOVE_NONE;
}

// Steps 4 and 5. The moves to search at the root, with their first ordering scores.
void prepareRootMoves(SearchContext& ctx, MoveList& list, Move hashMove) {
    const SearchBounds& b = ctx.bounds;
    if (b.movesLimited) {
        list.count = 0;
        for (int k = 0; k < SEARCH_MOVES_ROOM && b.searchMoves[k]; ++k)
            list.moves[list.count++] = {b.searchMoves[k], 0};
    } else {
        genLegal(ctx.pos, list);
    }
    for (int k = 0; k < list.count; ++k) {
        Move m = list.moves[k].move;
        if (m == hashMove)
            list.moves[k].score = HASH_MOVE_SCORE;
        else if (isTactical(m))
            list.moves[k].score = TACTICAL_SCORE + mvvLva(m);
        else
            list.moves[k].score = 0;
    }
    rankRootByTables(ctx, list);
}

// The move the first iteration searches first: the highest ordering score, the earliest on a
// tie, as selectRootMove picks it.
Move firstRootMove(const MoveList& list) {
    int pick = 0;
    for (int j = 1; j < list.count; ++j)
        if (list.moves[j].score > list.moves[pick].score) pick = j;
    return list.moves[pick].move;
}

// Brings the unsearched move with the highest ordering score to place k (the earliest wins a
// tie) and returns it.
Move selectRootMove(MoveList& list, int k) {
    int pick = k;
    for (int j = k + 1; j < list.count; ++j)
        if (list.moves[j].score > list.moves[pick].score) pick = j;
    ScoredMove chosen = list.moves[pick];
    list.moves[pick] = list.moves[k];
    list.moves[k] = chosen;
    return chosen.move;
}

// Root moves that keep the full depth: checks, the only move, pushes to the seventh rank
// and recaptures on the square of the last capture.
bool rootExtended(const Position& pos, Move m, bool check, int moveCount) {
    if (check || moveCount == 1) return true;
    if (movePc(m) == PAWN && (SEVENTH_RANK[pos.side] & bit(moveTo(m)))) return true;
    return moveCapt(pos.lastMove) != 0 && moveTo(m) == moveTo(pos.lastMove);
}

// Keeps the move among the best `lines` of the iteration (best first); returns the score a
// later move must beat to enter them (-INFINITE_SCORE while there is room).
int keepRootLine(std::vector<RootLine>& top, int lines, Move m, int value, const Move* childPV) {
    size_t place = 0;
    while (place < top.size() && top[place].value >= value) ++place;
    top.insert(top.begin() + place, RootLine{m, value, {}});
    pvUpdate(top[place].pv, childPV, 0, m);
    if (int(top.size()) > lines) top.pop_back();
    return int(top.size()) == lines ? top.back().value : -INFINITE_SCORE;
}

// A limited strength plays one of the best lines of its last completed iteration, and says
// which with its own score.
void playLevelLine(SearchContext& ctx, const StrengthLevel& level,
                   const std::vector<RootLine>& done, int doneDepth, uint64_t seed) {
    SearchInfo& si = ctx.info;
    // The budget ended the iterations, not the search: a pondering search still waits.
    if (si.stop == STOP_LEVEL_BUDGET) si.stop = SEARCHING;
    if (done.empty()) return;
    int32_t values[MAX_MOVES];
    const int count = std::min(int(done.size()), MAX_MOVES);
    for (int r = 0; r < count; ++r) values[r] = done[r].value;
    const int pick = strengthChoose(level, values, count, seed);
    si.bestMove = done[pick].move;
    si.ponderMove = done[pick].pv[1];
    reportLine(ctx, doneDepth, done[pick].value, done[pick].pv);
}
