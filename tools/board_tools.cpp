// Board tools: perft and divide for move generation, keys, FEN text and static exchange.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/movetext.h"
#include "board/position.h"
#include "uci/engine.h"
#include "movegen/movegen.h"
#include "tools.h"

namespace {
// Sets up engine.pos from a FEN argument ("startpos" allowed); false after a FEN error.
bool setUp(const char* fen) {
    toolsInitEngine();
    return positionFromFen(engine.pos, strcmp(fen, "startpos") == 0 ? START_FEN : fen);
}

bool readDepth(const char* text, int& depth) {
    char* end = nullptr;
    long d = strtol(text, &end, 10);
    if (end == text || *end || d < 0 || d > 20) {
        fprintf(stderr, "depth must be a number from 0 to 20: %s\n", text);
        return false;
    }
    depth = int(d);
    return true;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int runPerft(int argc, char** argv) {
    int depth = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: corvanth-tools perft FEN DEPTH\n");
        return 2;
    }
    if (!readDepth(argv[1], depth) || !setUp(argv[0])) return 2;
    auto start = std::chrono::steady_clock::now();
    uint64_t nodes = perft(engine.pos, depth);
    double seconds = secondsSince(start);
    fprintf(stderr, "time %.3f s, %.0f nodes/second\n", seconds,
            seconds > 0 ? double(nodes) / seconds : 0.0);
    printf("%llu\n", static_cast<unsigned long long>(nodes));
    return 0;
}

int runDivide(int argc, char** argv) {
    int depth = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: corvanth-tools divide FEN DEPTH\n");
        return 2;
    }
    if (!readDepth(argv[1], depth) || !setUp(argv[0])) return 2;
    if (depth < 1) depth = 1;
    MoveList list;
    genLegal(engine.pos, list);
    uint64_t total = 0;
    UndoInfo undo;
    for (int i = 0; i < list.count; ++i) {
        Move m = list.moves[i].move;
        make(engine.pos, undo, m);
        uint64_t nodes = perft(engine.pos, depth - 1);
        unmake(engine.pos, undo);
        printf("%s: %llu\n", moveToString(m), static_cast<unsigned long long>(nodes));
        total += nodes;
    }
    printf("%llu\n", static_cast<unsigned long long>(total));
    return 0;
}

int runKey(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: corvanth-tools key FEN\n");
        return 2;
    }
    if (!setUp(argv[0])) return 2;
    printf("key %s\n", keyToHex(engine.pos.hash));
    printf("pawnkey %s\n", keyToHex(engine.pos.pawnHash));
    return 0;
}

int runFen(int argc, char** argv) {
    if (argc != 1) {
        fprintf(stderr, "usage: corvanth-tools fen FEN\n");
        return 2;
    }
    if (!setUp(argv[0])) return 2;
    printf("%s\n", positionToFen(engine.pos));
    return 0;
}

int runSee(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: corvanth-tools see FEN MOVE\n");
        return 2;
    }
    if (!setUp(argv[0])) return 2;
    MoveList list;
    genLegal(engine.pos, list);
    Move m = moveFromString(list, argv[1]);
    if (!m) {
        fprintf(stderr, "not a legal move here: %s\n", argv[1]);
        return 1;
    }
    printf("%d\n", see(engine.pos, m));
    return 0;
}

ToolRegistration perftReg("perft", "FEN DEPTH  leaf count of the legal move tree", runPerft);
ToolRegistration divideReg("divide", "FEN DEPTH  leaf count per root move", runDivide);
ToolRegistration keyReg("key", "FEN  position key and pawn key", runKey);
ToolRegistration fenReg("fen", "FEN  the FEN text the engine reads back", runFen);
ToolRegistration seeReg("see", "FEN MOVE  static exchange value of a legal move", runSee);
}  // namespace
