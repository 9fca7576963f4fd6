// Training records: one position of a self-play game with its search score and the game's
// result in 32 bytes, the same on every processor. A file is a plain run of records (no header),
// so files merge by concatenation and a run appends to the file it left. The layout is in
// tools/README.md. Needs nothing of the engine: the trainer builds it into its own program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr size_t RECORD_BYTES = 32;
constexpr uint8_t RECORD_VERSION = 1;
constexpr uint8_t RECORD_NO_SQUARE = 64;
constexpr int RECORD_MAX_PIECES = 32;

// Game results from the side to move's point of view.
enum RecordResult : uint8_t { RESULT_LOSS = 0, RESULT_DRAW = 1, RESULT_WIN = 2 };

// A record unpacked. Pieces are listed by ascending square; a piece code is colour * 6 + type
// (white 0-5, black 6-11; type 0 pawn, 1 knight, 2 bishop, 3 rook, 4 queen, 5 king).
struct TrainingPosition {
    int count = 0;
    uint8_t square[RECORD_MAX_PIECES] = {};  // a1 = 0, b1 = 1, ..., h8 = 63
    uint8_t code[RECORD_MAX_PIECES] = {};
    int16_t score = 0;  // the search score in centipawns, side to move
    uint8_t result = RESULT_DRAW;
    uint8_t side = 0;  // 0 white, 1 black to move
    uint8_t epSquare = RECORD_NO_SQUARE;
    uint8_t castling = 0;  // 1 white short, 2 white long, 4 black short, 8 black long
    uint8_t halfmove = 0;  // the fifty-move clock, at most 255
};

inline int codeColour(uint8_t code) { return code >= 6; }
inline int codeType(uint8_t code) { return code % 6; }

// False (out untouched) when p cannot be a record: more than 32 pieces, squares not strictly
// ascending, a code above 11, a field out of its range.
bool recordPack(const TrainingPosition& p, uint8_t out[RECORD_BYTES]);
// False when the bytes are no record of this version: a wrong version byte, more than 32
// pieces, a piece code above 11, a used bit in an unused nibble, a field out of its range.
bool recordUnpack(const uint8_t in[RECORD_BYTES], TrainingPosition& p);
// The position as FEN with move number 1; castling as the letters KQkq.
std::string recordFen(const TrainingPosition& p);

// Sequential reading of a record file in blocks. A trailing partial record (a run cut off while
// writing) is not returned; `partialBytes` says how long it was once the end is reached.
struct RecordReader {
    FILE* file = nullptr;
    uint8_t carry[RECORD_BYTES] = {};
    size_t carried = 0;
    size_t partialBytes = 0;
    bool ended = false;
};

bool recordReaderOpen(RecordReader& r, const char* path);
void recordReaderClose(RecordReader& r);
// Up to maxRecords whole records into buffer (RECORD_BYTES each); 0 at the end or on a read
// error (ferror(r.file) tells which before closing).
size_t recordRead(RecordReader& r, uint8_t* buffer, size_t maxRecords);
