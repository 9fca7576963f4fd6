// The go command: limits from the line, the search, and the answer.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "platform/output.h"
#include "platform/text.h"
#include "search/search.h"
#include "search/strength.h"
#include "uci/engine.h"

namespace {

// The text one character past the keyword (its separator), or null when the keyword is
// absent or ends the line.
const char* afterKeyword(const char* params, const char* keyword) {
    const char* p = strstr(params, keyword);
    if (!p) return nullptr;
    p += strlen(keyword);
    return *p ? p + 1 : p;
}

// The number after the keyword; 0 when the keyword is absent or no number follows it, and
// then *given (when asked for) is false.
int32_t parameter(const char* params, const char* keyword, bool* given = nullptr) {
    const char* p = afterKeyword(params, keyword);
    const char* end = p;
    const int32_t value = p ? clampToInt32(readDecimal(p, &end)) : 0;
    if (given) *given = p && end != p;
    return value;
}

// The limits of a go line: each keyword looked for anywhere after "go" and one separator, its
// number read one character past it.
SearchLimits goLimits(const Position& pos, const char* line) {
    size_t length = strlen(line);
    const char* params = line + (length >= 3 ? 3 : length);
    SearchLimits limits;
    limits.infinite = strstr(params, "infinite") != nullptr;
    limits.ponder = strstr(params, "ponder") != nullptr;
    const bool white = pos.side == WHITE;
    limits.time = parameter(params, white ? "wtime" : "btime", &limits.clock);
    limits.inc = parameter(params, white ? "winc" : "binc");
    limits.movesToGo = parameter(params, "movestogo");
    limits.depth = parameter(params, "depth");
    limits.nodes = parameter(params, "nodes");
    limits.mate = parameter(params, "mate");
    limits.moveTime = parameter(params, "movetime");
    if (const char* moves = afterKeyword(params, "searchmoves")) {
        MoveList list;
        genLegal(pos, list);
        searchMovesRead(list, moves, limits.searchMoves);
    }
    return limits;
}

}  // namespace

bool goCommand(EngineState& e, char* line) {
    SearchContext& ctx = e.search;
    // Options first, so a "Time Buffer" set before this go counts for its allotment.
    optionsRead(e.options, e.params);
    // An analysis shows the engine's own judgement of the position: no book, no level.
    if (e.params.analyseMode) {
        e.params.useBook = 0;
        e.params.limitStrength = 0;
    }
    searchStart(ctx, e.pos, e.tt, e.pawns, &e.book, e.params, e.host, getTime());
    const bool limited = e.params.limitStrength;
    // A limited strength searches on one thread, so that its level and its games do not
    // depend on "Threads".
    ctx.pool = limited ? nullptr : &e.pool;
    ctx.tb = &e.tb;
    ctx.net = engineSearchNet(e);
    if (ctx.net)
        outPrint(OUT_LOG, "info string Evaluation: network %s (%d*2, %s)\n", e.netName.c_str(),
                 ctx.net->hidden, ctx.net->kernels->name);
    else if (e.params.useNnue && limited)
        outPrint(OUT_LOG, "info string Evaluation: hand-written (the strength levels use it)\n");
    else if (e.params.useNnue)
        outPrint(OUT_STDOUT | OUT_LOG,
                 "info string Evaluation: hand-written (no network loaded)\n");
    ctx.params.gameSeed = e.params.strengthSeed ? uint64_t(e.params.strengthSeed) : e.gameSeed;
    SearchInfo& si = ctx.info;
    const SearchLimits limits = goLimits(e.pos, line);
    searchSetLimits(ctx, limits);
    if (e.positionRefused) {
        // Nothing is searched or probed: the position held is not the game's. The null move
        // comes when a search would answer, after stop in the modes that wait for it.
        outPrint(OUT_STDOUT | OUT_LOG,
                 "info string No valid position. Set one up with position.\n");
        searchWait(ctx);
        if (si.quitRequested) return false;
        outPrint(OUT_STDOUT | OUT_LOG, "bestmove 0000\n\n");
        return true;
    }
    if (limited) {
        const StrengthLevel level = strengthLevel(e.params.elo);
        char choice[40] = "its best line";
        if (level.lines > 1)
            std::snprintf(choice, sizeof choice, "the best of %d lines", level.lines);
        outPrint(OUT_STDOUT | OUT_LOG,
                 "info string Limited strength: UCI_Elo %d (%lld nodes a move, %s, seed %llu)\n",
                 level.elo, (long long)level.nodes, choice,
                 (unsigned long long)ctx.params.gameSeed);
    }
    // A GUI's analysis goes back and forth between positions: what it learnt stays.
    if (limits.infinite && !e.params.analyseMode) {
        pawnTableClear(e.pawns);
        poolClearTables(e.pool);
        searchClearTable(ctx);
        if (si.quitRequested) return false;
    }

    searchRoot(ctx);
    if (si.quitRequested) return false;

    if (si.bestMove) {
        const std::string best = moveToString(si.bestMove);
        if (si.ponderMove)
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s ponder %s\n\n", best.c_str(),
                     moveToString(si.ponderMove).c_str());
        else
            outPrint(OUT_STDOUT | OUT_LOG, "bestmove %s\n\n", best.c_str());
    } else {
        outPrint(OUT_STDOUT | OUT_LOG, "info string No legal move found. Start a new game.\n");
        // The null move: a GUI waits for bestmove even when the game is over.
        outPrint(OUT_STDOUT | OUT_LOG, "bestmove 0000\n\n");
    }
    return true;
}
