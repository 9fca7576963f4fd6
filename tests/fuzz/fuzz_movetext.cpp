// Move text in: moveFromString, searchMovesRead and the SAN reader on arbitrary tokens. Every
// move they return must be a move of the legal list.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "board/movetext.h"
#include "board/tables.h"
#include "movegen/movegen.h"
#include "movegen/san.h"

namespace {
const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/P1k5/8/8/8/8/5Kp1/8 b - - 0 1",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
};

bool inList(const MoveList& list, Move m) {
    for (int i = 0; i < list.count; ++i)
        if (list.moves[i].move == m) return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    boardInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    Position pos;
    positionFromFen(pos, positions[data[0] % 4]);
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.substr(0, text.find('\0'));
    MoveList list;
    genLegal(pos, list);
    Move m = moveFromString(list, text.c_str());
    if (m && !inList(list, m)) abort();
    // The SAN reader answers with moves of the list only, and with one exactly when it read one.
    SanResult san = moveFromText(list, text.c_str());
    if (san.move && !inList(list, san.move)) abort();
    if (san.other && !inList(list, san.other)) abort();
    if ((san.status == SanStatus::Ok || san.status == SanStatus::Ambiguous) != (san.move != 0))
        abort();
    Move out[256];
    out[255] = 0xFFFFFFFF;  // sentinel: the reader must never write past its room
    searchMovesRead(list, text.c_str(), out);
    int n = 0;
    while (n < 256 && out[n]) {
        if (!inList(list, out[n])) abort();
        ++n;
    }
    if (n == 256) abort();
    return 0;
}
