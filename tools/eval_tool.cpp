// eval: the static evaluation of one position, optionally term by term or weight by weight.
// evalbench: evaluations per second over a fixed position set with the pawn table warm.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/pawntable.h"
#include "nnue/accumulator.h"
#include "uci/engine.h"
#include "movegen/movegen.h"
#include "tools.h"

namespace {

void printTerms(const EvalTrace& t) {
    printf("%-15s %13s %13s %13s\n", "term", "white", "black", "total");
    printf("%-15s %6s %6s %6s %6s %6s %6s\n", "", "open", "end", "open", "end", "open", "end");
    int sum[2][2] = {};
    for (int i = 0; i < TERM_COUNT; ++i) {
        const int* o = t.opening[i];
        const int* e = t.endgame[i];
        printf("%-15s %6d %6d %6d %6d %6d %6d\n", evalTermNames[i], o[WHITE], e[WHITE], o[BLACK],
               e[BLACK], o[WHITE] - o[BLACK], e[WHITE] - e[BLACK]);
        for (int c = 0; c < 2; ++c) {
            sum[c][0] += o[c];
            sum[c][1] += e[c];
        }
    }
    printf("%-15s %6d %6d %6d %6d %6d %6d\n", "sum", sum[WHITE][0], sum[WHITE][1], sum[BLACK][0],
           sum[BLACK][1], sum[WHITE][0] - sum[BLACK][0], sum[WHITE][1] - sum[BLACK][1]);
    printf(
        "phase %d of 24%s\n", t.phase,
        t.pawnHit ? " (pawn structure from the pawn hash table: white holds the difference)" : "");
}

// Each weight's values and its white-minus-black count, then what the non-linear parts added:
// together they make up the sums the phase blends.
void printWeights(const EvalTrace& t) {
    printf("%-32s %6s %6s %6s\n", "weight", "open", "end", "count");
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        printf("%-32s %6d %6d %6d\n", weightName[w], weightValue[w].opening,
               weightValue[w].endgame, t.weightCount[w]);
    for (int p = 0; p < PART_COUNT; ++p)
        printf("%-32s %6d %6d\n", nonlinearPartName[p], t.nonlinear[p].opening,
               t.nonlinear[p].endgame);
}

}  // namespace

int runEval(int argc, char** argv) {
    bool terms = false, weights = false, chess960 = false, network = false;
    const char* netFile = nullptr;
    std::string fen;
    for (int i = 0; i < argc; ++i) {
        if (strcmp(argv[i], "--nnue") == 0) {
            network = true;
            continue;
        }
        if (strcmp(argv[i], "--net") == 0) {
            if (!flagValue("eval", argc, argv, i, netFile)) return EXIT_USAGE;
            network = true;
            continue;
        }
        if (strcmp(argv[i], "--terms") == 0) {
            terms = true;
            continue;
        }
        if (strcmp(argv[i], "--weights") == 0) {
            weights = true;
            continue;
        }
        if (strcmp(argv[i], "--chess960") == 0) {
            chess960 = true;
            continue;
        }
        if (strncmp(argv[i], "--", 2) == 0)
            return usageError("eval", std::string("unknown flag ") + argv[i]);
        if (!fen.empty()) fen += ' ';
        fen += argv[i];
    }
    if (fen.empty()) return usageError("eval", "expected a FEN");
    ToolsEngine owned = toolsEngine();
    EngineState& engine = *owned;
    if (!setUpFen("eval", engine.pos, fen.c_str(), nullptr, chess960)) return EXIT_BAD_INPUT;
    int score;
    if (network) {
        std::string why;
        if (netFile && netLoadFile(engine.net, netFile, &why) != NetError::None)
            return inputError("eval", std::string(netFile) + ": " + why);
        if (engine.net.hidden == 0) return inputError("eval", "this build has no network of its own");
        score = nnueEvaluateFresh(engine.net, engine.pos);
    } else if (terms || weights) {
        EvalTrace trace{};
        score = evaluateTraced(engine.pos, engine.pawns, engine.params.eval, trace);
        if (terms) printTerms(trace);
        if (weights) printWeights(trace);
    } else {
        score = evaluate(engine.pos, engine.pawns, engine.params.eval);
    }
    printf("%d\n", score);
    return 0;
}

// Middlegames, endgames and openings, plus their successors one legal move on, so that the
// pawn table holds a realistic mix of structures.
const char* const evalBenchFens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
    "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 1 9",
    "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
    "3r1k2/4npp1/1ppr3p/p6P/P2PPPP1/1NR5/5K2/2R5 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/k7/3p4/p2P1p2/P2P1P2/8/8/K7 w - - 0 1",
    "8/5pk1/6p1/8/8/6P1/5PK1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "4k3/1P6/8/8/8/8/6p1/4K3 w - - 0 1",
    "7k/5K2/5P1p/3p4/6P1/3p4/8/8 w - - 0 1",
};

int runEvalBench(int argc, char** argv) {
    long passes = 2000;
    if (!noOtherFlags("evalbench", argc, argv)) return EXIT_USAGE;
    if (argc > 1) return usageError("evalbench", "expected at most one argument");
    if (argc == 1 && !readNumber("evalbench", "PASSES", argv[0], 1, 100000000, passes))
        return EXIT_USAGE;
    ToolsEngine owned = toolsEngine();
    EngineState& engine = *owned;
    std::vector<Position> positions;
    MoveList list;
    for (const char* fen : evalBenchFens) {
        if (!setUpFen("evalbench", engine.pos, fen)) return EXIT_BAD_INPUT;
        positions.push_back(engine.pos);
        genLegal(engine.pos, list);
        for (int i = 0; i < list.count; ++i) {
            Position next = engine.pos;
            UndoInfo undo;
            make(next, undo, list.moves[i].move);
            positions.push_back(next);
        }
    }

    // One pass to warm the pawn table, then the timed passes.
    long long checksum = 0;
    for (const Position& p : positions) checksum += evaluate(p, engine.pawns, engine.params.eval);
    // Process time next to wall time: on a loaded machine the wall figure mostly measures others.
    std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < passes; ++r)
        for (const Position& p : positions) checksum += evaluate(p, engine.pawns, engine.params.eval);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    long long evals = passes * (long long)positions.size();
    printf("Positions: %zu\n", positions.size());
    printf("Evaluations: %lld\n", evals);
    printf("Checksum: %lld\n", checksum);
    printf("Time (ms): %.0f\n", seconds * 1000);
    printf("Evaluations/second: %.0f\n", seconds > 0 ? evals / seconds : 0.0);
    printf("Evaluations/CPU second: %.0f\n", cpuSeconds > 0 ? evals / cpuSeconds : 0.0);
    return 0;
}
