// Board tools: perft and divide for move generation, keys, FEN text and static exchange.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/movetext.h"
#include "board/position.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "tools.h"

namespace {
// Sets up pos from a FEN argument ("startpos" allowed); false after a FEN error. The board
// tools need the board's tables and nothing more.
bool setUp(const char* tool, Position& pos, const char* fen, int* moveNumber = nullptr,
           bool chess960 = false) {
    // Each tool in this file gets its position through this helper, so the tables are ready before
    // the FEN is parsed and before moves are generated or made.
    boardInit();
    return setUpFen(tool, pos, fen, moveNumber, chess960);
}

// Takes "--chess960" out of the arguments wherever it stands; true when it was there.
bool takeChess960(int& argc, char** argv) {
    bool found = false;
    // Compacts argv in place. The write index n never passes the read index k, so no argument is
    // overwritten before it has been read. For example, "--chess960", FEN, "3" becomes FEN, "3"
    // with argc 2.
    int n = 0;
    for (int k = 0; k < argc; ++k) {
        if (strcmp(argv[k], "--chess960") == 0)
            found = true;
        else
            argv[n++] = argv[k];
    }
    // argc is a reference, so the caller sees the shortened count. The tools call this before they
    // check argc or use argv[0] and argv[1], which is why the flag may stand in front of the FEN.
    argc = n;
    return found;
}

// The steady clock never runs backwards, so a change of the system time cannot make the result
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int runPerft(int argc, char** argv) {
    long depth = 0;
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags("perft", argc, argv)) return EXIT_USAGE;
    if (argc != 2) return usageError("perft", "expected a FEN and a depth");
    if (!readNumber("perft", "DEPTH", argv[1], 0, 20, depth)) return EXIT_USAGE;
    Position pos;
    if (!setUp("perft", pos, argv[0], nullptr, chess960)) return EXIT_BAD_INPUT;
    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = perft(pos, int(depth));
    double seconds = secondsSince(start);
    // Timing goes to stderr, which leaves the node count alone on stdout for scripts to compare. A
    // run too short to measure prints 0 instead of dividing by zero.
    fprintf(stderr, "time %.3f s, %.0f nodes/second\n", seconds,
            seconds > 0 ? double(nodes) / seconds : 0.0);
    printf("%llu\n", static_cast<unsigned long long>(nodes));
    return EXIT_DONE;
}

int runDivide(int argc, char** argv) {
    long depth = 0;
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags("divide", argc, argv)) return EXIT_USAGE;
    if (argc != 2) return usageError("divide", "expected a FEN and a depth");
    // The depth starts at 1 here, not 0 as in perft, because one ply is spent on the root move and
    // the remaining depth - 1 must not be negative.
    if (!readNumber("divide", "DEPTH", argv[1], 1, 20, depth)) return EXIT_USAGE;
    Position pos;
    if (!setUp("divide", pos, argv[0], nullptr, chess960)) return EXIT_BAD_INPUT;
    MoveList list;
    genLegal(pos, list);
    uint64_t total = 0;
    UndoInfo undo;
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i].move;
        // The root moves were generated once for this position, so unmake has to restore it before
        // the next move in the list is made. That also lets one UndoInfo serve the whole loop.
        make(pos, undo, m);
        uint64_t nodes = perft(pos, int(depth) - 1);
        unmake(pos, undo);
        printf("%s: %llu\n", moveToString(m).c_str(), static_cast<unsigned long long>(nodes));
        total += nodes;
    }
    // The last line is the sum of the counts above it, the figure to compare with perft for the
    // same FEN and depth.
    printf("%llu\n", static_cast<unsigned long long>(total));
    return EXIT_DONE;
}

int runKey(int argc, char** argv) {
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags("key", argc, argv)) return EXIT_USAGE;
    if (argc != 1) return usageError("key", "expected one FEN");
    Position pos;
    if (!setUp("key", pos, argv[0], nullptr, chess960)) return EXIT_BAD_INPUT;
    printf("key %s\n", keyToHex(pos.hash).c_str());
    printf("pawnkey %s\n", keyToHex(pos.pawnHash).c_str());
    return EXIT_DONE;
}

// The FEN with both counters, after the moves given, if any.
int runFen(int argc, char** argv) {
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags("fen", argc, argv)) return EXIT_USAGE;
    if (argc < 1) return usageError("fen", "expected a FEN");
    int moveNumber = 1;
    Position pos;
    if (!setUp("fen", pos, argv[0], &moveNumber, chess960)) return EXIT_BAD_INPUT;
    for (int k = 1; k < argc; ++k) {
        // Generated anew for each argument, since a move text is matched against the legal moves
        // of the position reached so far.
        MoveList list;
        genLegal(pos, list);
        Move m = MOVE_NONE;
        if (!readMove("fen", list, argv[k], m)) return EXIT_BAD_INPUT;
        // Reads the side to move before make changes it, as the move number rises after Black's
        // move only. Starting from 1, e2e4 leaves it at 1 and e7e5 takes it to 2.
        if (pos.side == BLACK) ++moveNumber;
        trimKeyHistory(pos);  // games longer than the key history
        // The undo record is dropped at the end of each round, because the moves are never taken
        // back.
        UndoInfo undo;
        make(pos, undo, m);
    }
    printf("%s %d %d\n", positionToFen(pos).c_str(), pos.fifty, moveNumber);
    return EXIT_DONE;
}

int runSee(int argc, char** argv) {
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags("see", argc, argv)) return EXIT_USAGE;
    if (argc != 2) return usageError("see", "expected a FEN and a move");
    Position pos;
    if (!setUp("see", pos, argv[0], nullptr, chess960)) return EXIT_BAD_INPUT;
    MoveList list;
    // The move text is resolved against the legal moves, so the exchange is evaluated only for a
    // move that can be played here.
    genLegal(pos, list);
    Move m = MOVE_NONE;
    if (!readMove("see", list, argv[1], m)) return EXIT_BAD_INPUT;
    printf("%d\n", see(pos, m));
    return EXIT_DONE;
}
