// What every node search shares: the entry steps, the table probe, the ply bound and the static
// evaluation. Internal to the search.
#pragma once

#include <algorithm>

#include "eval/eval.h"
#include "search/search.h"

inline int staticEval(SearchContext& ctx) {
    if (ctx.net) return nnueEvaluate(ctx.nnue, *ctx.net, ctx.pos);
    int score;
    if (evalCacheProbe(ctx.evals, ctx.pos.hash, &score)) return score;
    score = evaluate(ctx.pos, *ctx.pawns, ctx.params.eval);
    evalCacheStore(ctx.evals, ctx.pos.hash, score);
    return score;
}

// The per-ply tables and the key history end here: such a node is scored by its evaluation.
inline bool atPlyBound(const Position& pos) {
    return pos.ply >= MAX_PLY - 1 || pos.historyCount >= KEY_HISTORY_SIZE - 1;
}

// The score of a node whose move loop raised no score: only a side without a legal move is
// mated or stalemated. Where moves exist, a pruning rule skipped them all as unable to reach the
// window, and the node fails low at `failLow` rather than claim a mate it never saw. The loops
// ask the position, not their own count of moves, so that a rule skipping moves in the picker
// or in the loop is caught alike. Today's rules never skip all (futility raises the score
// first), so only mate and stalemate come here, and the tree is as it was.
int emptyLoopScore(const Position& pos, int failLow);

// The tail of every move loop, once the search is known to go on: a score above the node's best
// takes its place, and the move with its child's line becomes the node's line. True when it did;
// what a new best means beyond that (alpha raised, a cutoff, history) each node says at the call.
inline bool takeIfBest(int v, int* best, Move* pv, const Move* childPV, int ply, Move m) {
    if (v <= *best) return false;
    *best = v;
    pvUpdate(pv, childPV, ply, m);
    return true;
}

// Every node is counted, and its line kept for the periodic info line; the thread's duties run
// every 1024 nodes and at each poll interval, or at every node under a node limit.
inline void nodeTick(SearchContext& ctx) {
    SearchInfo& si = ctx.info;
    ++si.nodes;
    ++si.pollCount;
    plyAt(ctx, ctx.pos.ply)->move = ctx.pos.lastMove;
    if ((si.nodes & 1023) == 0 || si.pollCount >= si.pollInterval || ctx.bounds.nodesLimited)
        ctx.tick(ctx);
}

// The entry of every node: its PV slot emptied, the node counted, then the answers that need
// no search (stopped, repetition). True with *result set when the node is done.
inline bool nodeEntryDone(SearchContext& ctx, Move* pv, int* result) {
    const int ply = ctx.pos.ply;
    pv[ply] = MOVE_NONE;
    *result = 0;
    nodeTick(ctx);
    if (ctx.info.stop) return true;
    ctx.info.seldepth = std::max(ctx.info.seldepth, ply);
    return isRepetition(ctx.pos);
}

// Probes the table for the node's move (*hashMove, left alone on a miss); in a zero-window node
// a deep enough bound on the right side of beta answers at once (true, with *cutoff set).
inline bool probeTable(SearchContext& ctx, int beta, int depth, bool zeroWindow, int* cutoff,
                       Move* hashMove) {
    if (!ctx.params.useTable) return false;
    TransEntry entry;
    if (!transRead(*ctx.tt, ctx.pos.hash, entry)) return false;
    *hashMove = entryMove(entry);
    if (!zeroWindow) return false;
    if (entry.lowerDepth >= depth && entry.lower >= beta) {
        *cutoff = entry.lower;
        return true;
    }
    if (entry.upperDepth >= depth && entry.upper < beta) {
        *cutoff = entry.upper;
        return true;
    }
    return false;
}

// The endgame tables, at a node just after a capture or pawn move, without castling rights, with
// few enough pieces and depth enough left. A draw, or a win or loss on the far side of the
// window, answers the node and is stored (true, *result set); otherwise the outcome bounds the
// score a PV node searches for: *floor below it for a win, *ceiling above it for a loss. A
// zero-window node (null bounds) not answered searches on as it would without the tables.
inline bool tablesAnswer(SearchContext& ctx, int alpha, int beta, int depth, int* result,
                         int* floor, int* ceiling) {
    const Position& pos = ctx.pos;
    SearchInfo& si = ctx.info;
    if (pos.fifty != 0 || si.tbPieces == 0 || pos.castle || depth < ctx.params.tbProbeDepth ||
        popcount(pos.occupied[2]) > si.tbPieces)
        return false;
    TbWdl wdl;
    if (!tbProbeWdl(*ctx.tb, pos, wdl)) return false;
    ++si.tbHits;
    const int value = tbScore(wdl, pos.ply, ctx.params.tbRule50);
    if (value == 0 || (value > 0 && value >= beta) || (value < 0 && value <= alpha)) {
        // Exact whatever the depth: stored deeper than searched so that shallower visits cut.
        if (ctx.params.useTable)
            transStore(*ctx.tt, pos.hash, std::min(depth + TB_STORE_DEPTH_BONUS, MAX_PLY - 1),
                       value >= 0 ? value : -INFINITE_SCORE, value <= 0 ? value : INFINITE_SCORE,
                       MOVE_NONE);
        *result = value;
        return true;
    }
    if (value > 0 && floor) *floor = value;
    if (value < 0 && ceiling) *ceiling = value;
    return false;
}

// Every child is evaluated soon after it is entered, and a full-width child probes the table
// first; its cache entry, and its bucket when it will probe, are fetched while this node
// prepares the move. Always inlined, like the two fetches: GCC counts a prefetch as free of
// side effects and drops a call to a function that only prefetches.
ALWAYS_INLINE void prefetchChild(const SearchContext& ctx, Move m, bool probes) {
    const uint64_t key = keyAfterPlainMove(ctx.pos, m);
    if (probes) transPrefetch(*ctx.tt, key);
    // The network reads neither the cache nor the pawn table.
    if (ctx.net) return;
    evalCachePrefetch(ctx.evals, key);
    // A new pawn structure means a new pawn entry; any other child reads this node's.
    if (movePc(m) == PAWN || moveCapt(m) == PAWN)
        pawnTablePrefetch(*ctx.pawns, pawnKeyAfterPlainMove(ctx.pos, m));
}

// The table move is searched first, and at a cut node often alone: its child's fetches start
// as soon as the node knows it.
ALWAYS_INLINE void prefetchHashChild(const SearchContext& ctx, Move hashMove, int depth) {
    if (hashMove != MOVE_NONE) prefetchChild(ctx, hashMove, depth > 1);
}

// Once the first move of a node fails to cut, most of the rest follow; in a node whose children
// probe the table, each stage's list has its children's buckets fetched as soon as the stage
// hands out its first move, well ahead of their probes. `fetched` remembers the stage done.
ALWAYS_INLINE void prefetchStage(const SearchContext& ctx, const MovePicker& picker, int* fetched,
                                 bool probes) {
    if (picker.stage == *fetched) return;
    *fetched = picker.stage;
    for (int j = picker.next; j < picker.list.count; ++j) {
        const uint64_t key = keyAfterPlainMove(ctx.pos, picker.list.moves[j].move);
        if (probes) transPrefetch(*ctx.tt, key);
        evalCachePrefetch(ctx.evals, key);
    }
}

// The same for the child of a null move, fetched while this node evaluates itself.
ALWAYS_INLINE void prefetchNullChild(const SearchContext& ctx, bool probes) {
    const uint64_t key = keyAfterNull(ctx.pos);
    if (probes) transPrefetch(*ctx.tt, key);
    evalCachePrefetch(ctx.evals, key);
}

// The entry of every zero-window node: the common entry, then a table cutoff, the ply bound or
// an answer of the endgame tables. True with *result set when the node is done; otherwise
// *hashMove is the node's table move (or 0), its child already being fetched.
inline bool zeroWindowEntryDone(SearchContext& ctx, Move* pv, int beta, int depth, int* result,
                                Move* hashMove) {
    *hashMove = MOVE_NONE;
    if (nodeEntryDone(ctx, pv, result) || probeTable(ctx, beta, depth, true, result, hashMove))
        return true;
    if (atPlyBound(ctx.pos)) {
        *result = staticEval(ctx);
        return true;
    }
    if (tablesAnswer(ctx, beta - 1, beta, depth, result, nullptr, nullptr)) return true;
    prefetchHashChild(ctx, *hashMove, depth);
    return false;
}

inline BadHashMoveReport badHashMoveReport(const SearchContext& ctx) { return ctx.badHashMove; }
