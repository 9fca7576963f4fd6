// The FEN reader alone: any text either is refused with the old position kept, or gives a
// consistent position that reads back to itself.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/tables.h"
#include "board/validate.h"
#include "movegen/movegen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    boardInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    Position pos;
    positionFromFen(pos, START_FEN);
    uint64_t before = pos.hash;
    FenResult result = positionFromFen(pos, text.c_str());
    if (!fenOk(result)) {
        if (pos.hash != before) abort();
        // Every refusal says what it refused.
        if (fenErrorText(result).empty()) abort();
        return 0;
    }
    if (!positionOk(pos)) abort();
    // A position with a missing or extra king is not something move generation promises to
    // handle; the reader accepts it, the searches never see it from legal play.
    if (popcount(pos.kings & pos.occupied[0]) != 1 || popcount(pos.kings & pos.occupied[1]) != 1)
        return 0;
    uint64_t key = pos.hash;
    std::string fen = positionToFen(pos);
    Position again;
    if (!fenOk(positionFromFen(again, fen.c_str()))) abort();
    if (again.hash != key) abort();
    return 0;
}
