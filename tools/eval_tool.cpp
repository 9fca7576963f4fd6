// eval: the static evaluation of one position, optionally term by term or weight by weight.
// evalbench: evaluations per second over a fixed position set with the pawn table warm.
#include <algorithm>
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
#include "uci/bench.h"
#include "uci/engine.h"
#include "movegen/movegen.h"
#include "tools.h"

namespace {

// Prints one row per term with the opening and endgame values of each side and White's minus
// Black's, then the column sums.
void printTerms(const EvalTrace& t) {
    printf("%-15s %13s %13s %13s\n", "term", "white", "black", "total");
    printf("%-15s %6s %6s %6s %6s %6s %6s\n", "", "open", "end", "open", "end", "open", "end");
    // Indexed by colour first, then 0 for opening and 1 for endgame.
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
    // The two row kinds read differently: a weight row gives the value of one unit and how often
    // it counted, so its share is value times count. A weight of 10 with count -2 adds -20, in
    // Black's favour. A row of the non-linear parts is already an amount.
    printf("%-32s %6s %6s %6s\n", "weight", "open", "end", "count");
    for (int w = 0; w < WEIGHT_COUNT; ++w)
        printf("%-32s %6d %6d %6d\n", weightName[w], weightValue[w].opening, weightValue[w].endgame,
               t.weightCount[w]);
    for (int p = 0; p < PART_COUNT; ++p)
        printf("%-32s %6d %6d\n", nonlinearPartName[p], t.nonlinear[p].opening,
               t.nonlinear[p].endgame);
}

}  // namespace

// Prints the score as the last line, after whatever tables were asked for. A network evaluation
// takes precedence: with --nnue or --net, --terms and --weights print nothing.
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
        // Two dashes are needed to make a flag, so the single "-" of a FEN's castling or en
        // passant field passes as part of the position.
        if (strncmp(argv[i], "--", 2) == 0)
            return usageError("eval", std::string("unknown flag ") + argv[i]);
        // Arguments that are not flags are joined with single spaces, so an unquoted FEN split up
        // by the shell works too, even with flags between its fields.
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
        // A network named with --net is loaded into engine.net in place of what engineSetup left
        // there; when that fails the run ends instead of scoring with another network.
        if (netFile && netLoadFile(engine.net, netFile, &why) != NetError::None)
            return inputError("eval", std::string(netFile) + ": " + why);
        // A hidden size of 0 means there is no network to evaluate with, so this must be tested
        // before nnueEvaluateFresh.
        if (engine.net.hidden == 0)
            return inputError("eval", "this build has no network of its own");
        score = nnueEvaluateFresh(engine.net, engine.pos);
    } else if (terms || weights) {
        // The trace starts zeroed, and one traced evaluation fills it for both tables, so --terms
        // and --weights describe the same score.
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

// Middlegames, endgames and openings of the bench, by their place there, plus their successors
// one legal move on, so that the pawn table holds a realistic mix of structures.
constexpr int evalBenchPicks[] = {0, 1, 2, 6, 7, 8, 9, 10, 13, 20, 21, 22, 24, 17, 30, 33};
// Checked while compiling: the largest pick, 33, must be an index of benchPositions, so shortening
// that list breaks the build instead of reading past its end.
static_assert(*std::max_element(std::begin(evalBenchPicks), std::end(evalBenchPicks)) <
              int(std::size(benchPositions)));

// Takes an optional number of passes. The positions are all built before the clock starts, so move
// generation and making moves are not part of the time.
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
    for (int pick : evalBenchPicks) {
        const char* fen = benchPositions[pick];
        if (!setUpFen("evalbench", engine.pos, fen)) return EXIT_BAD_INPUT;
        positions.push_back(engine.pos);
        genLegal(engine.pos, list);
        for (int i = 0; i < list.count; ++i) {
            // The move is made on a copy, so engine.pos stays the parent for the next move of the
            // list and nothing has to be unmade.
            Position next = engine.pos;
            UndoInfo undo;
            make(next, undo, list.moves[i].move);
            positions.push_back(next);
        }
    }

    // One pass to warm the pawn table, then the timed passes.
    long long checksum = 0;
    // This untimed pass goes into the checksum but not into the evaluation count. The checksum
    // uses every score, which keeps the calls from being optimized away, and it can be compared
    // between runs with the same number of passes.
    for (const Position& p : positions) checksum += evaluate(p, engine.pawns, engine.params.eval);
    // Process time next to wall time: on a loaded machine the wall figure mostly measures others.
    std::clock_t cpuStart = std::clock();
    auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < passes; ++r)
        for (const Position& p : positions)
            checksum += evaluate(p, engine.pawns, engine.params.eval);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double cpuSeconds = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    // Timed evaluations only: 2000 passes over 500 positions would give 1000000. The cast keeps
    // the product in long long where long has 32 bits.
    long long evals = passes * (long long)positions.size();
    printf("Positions: %zu\n", positions.size());
    printf("Evaluations: %lld\n", evals);
    printf("Checksum: %lld\n", checksum);
    printf("Time (ms): %.0f\n", seconds * 1000);
    // A clock too coarse to see a short run can give 0 seconds; the rate is then printed as 0
    // instead of dividing by it.
    printf("Evaluations/second: %.0f\n", seconds > 0 ? evals / seconds : 0.0);
    printf("Evaluations/CPU second: %.0f\n", cpuSeconds > 0 ? evals / cpuSeconds : 0.0);
    return 0;
}
