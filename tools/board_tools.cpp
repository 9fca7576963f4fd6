// Board tools: perft and divide for move generation, keys, FEN text and static exchange.
#include <chrono>
#include <climits>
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

// What a board command takes: a FEN first, then `least` to `most` arguments in all; with
// depthMax, a DEPTH from depthMin to depthMax second.
struct BoardCommand {
    const char* tool;
    int least, most;
    const char* expected;  // the usage error when the count is off
    long depthMin = 0, depthMax = -1;
};

struct BoardStart {
    int status = EXIT_DONE;  // else the status to return, its message printed
    Position pos;
    long depth = 0;
    int moveNumber = 1;
};

// Every board command's start: "--chess960" anywhere, no other flag, the argument count, the
// depth, then the FEN set up (the board's tables are all these tools need).
BoardStart boardStart(const BoardCommand& c, int& argc, char** argv) {
    BoardStart b;
    const bool chess960 = takeChess960(argc, argv);
    if (!noOtherFlags(c.tool, argc, argv))
        b.status = EXIT_USAGE;
    else if (argc < c.least || argc > c.most)
        b.status = usageError(c.tool, c.expected);
    else if (c.depthMax >= c.depthMin &&
             !readNumber(c.tool, "DEPTH", argv[1], c.depthMin, c.depthMax, b.depth))
        b.status = EXIT_USAGE;
    if (b.status != EXIT_DONE) return b;
    boardInit();
    if (!setUpFen(c.tool, b.pos, argv[0], &b.moveNumber, chess960)) b.status = EXIT_BAD_INPUT;
    return b;
}

// The steady clock never runs backwards, so a change of the system time cannot make the result
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int runPerft(int argc, char** argv) {
    BoardStart b = boardStart({"perft", 2, 2, "expected a FEN and a depth", 0, 20}, argc, argv);
    if (b.status) return b.status;
    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = perft(b.pos, int(b.depth));
    double seconds = secondsSince(start);
    fprintf(stderr, "time %.3f s, %.0f nodes/second\n", seconds,
            seconds > 0 ? double(nodes) / seconds : 0.0);
    printf("%llu\n", static_cast<unsigned long long>(nodes));
    return EXIT_DONE;
}

int runDivide(int argc, char** argv) {
    BoardStart b = boardStart({"divide", 2, 2, "expected a FEN and a depth", 1, 20}, argc, argv);
    if (b.status) return b.status;
    Position& pos = b.pos;
    MoveList list;
    genLegal(pos, list);
    uint64_t total = 0;
    UndoInfo undo;
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i].move;
        make(pos, undo, m);
        uint64_t nodes = perft(pos, int(b.depth) - 1);
        unmake(pos, undo);
        printf("%s: %llu\n", moveToString(m).c_str(), static_cast<unsigned long long>(nodes));
        total += nodes;
    }
    printf("%llu\n", static_cast<unsigned long long>(total));
    return EXIT_DONE;
}

int runKey(int argc, char** argv) {
    BoardStart b = boardStart({"key", 1, 1, "expected one FEN"}, argc, argv);
    if (b.status) return b.status;
    printf("key %s\n", keyToHex(b.pos.hash).c_str());
    printf("pawnkey %s\n", keyToHex(b.pos.pawnHash).c_str());
    return EXIT_DONE;
}

// The FEN with both counters, after the moves given, if any.
int runFen(int argc, char** argv) {
    BoardStart b = boardStart({"fen", 1, INT_MAX, "expected a FEN"}, argc, argv);
    if (b.status) return b.status;
    Position& pos = b.pos;
    for (int k = 1; k < argc; ++k) {
        MoveList list;
        genLegal(pos, list);
        Move m = MOVE_NONE;
        if (!readMove("fen", list, argv[k], m)) return EXIT_BAD_INPUT;
        if (pos.side == BLACK) ++b.moveNumber;
        trimKeyHistory(pos);  // games longer than the key history
        UndoInfo undo;
        make(pos, undo, m);
    }
    printf("%s %d %d\n", positionToFen(pos).c_str(), pos.fifty, b.moveNumber);
    return EXIT_DONE;
}

int runSee(int argc, char** argv) {
    BoardStart b = boardStart({"see", 2, 2, "expected a FEN and a move"}, argc, argv);
    if (b.status) return b.status;
    MoveList list;
    genLegal(b.pos, list);
    Move m = MOVE_NONE;
    if (!readMove("see", list, argv[1], m)) return EXIT_BAD_INPUT;
    printf("%d\n", see(b.pos, m));
    return EXIT_DONE;
}
