/*
 * Converts chess positions to and from 32-byte records, prints them as FEN and reads record files
 * in blocks. A record stores its squares as a 64-bit occupancy mask and its piece codes as nibbles
 * in ascending square order, so that shared order is what ties a code to its square. Packing and
 * unpacking both check ranges and write their output only on success. For files, open comes first,
 * then reads until one returns 0, then close.
 */
#include "trainingdata.h"

#include <bit>
#include <cstring>

namespace {

// Explicit byte order: the files are the same on little- and big-endian processors.
void putLE(uint8_t* p, uint64_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) p[k] = uint8_t(v >> (8 * k));
}
uint64_t getLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    // Widened before the shift: a plain int could not hold a byte moved up by 32 bits or more.
    for (int k = 0; k < bytes; ++k) v |= uint64_t(p[k]) << (8 * k);
    return v;
}

// Bytes 0-7 hold the occupancy; the 32 code nibbles fill bytes 8-23.
constexpr int OFFSET_CODES = 8;
constexpr int OFFSET_SCORE = 24;
constexpr int OFFSET_RESULT = 26;
constexpr int OFFSET_SIDE = 27;
constexpr int OFFSET_EP = 28;
constexpr int OFFSET_CASTLING = 29;
constexpr int OFFSET_HALFMOVE = 30;
constexpr int OFFSET_VERSION = 31;

}  // namespace

bool recordPack(const TrainingPosition& p, uint8_t out[RECORD_BYTES]) {
    if (p.count < 0 || p.count > RECORD_MAX_PIECES || p.result > RESULT_WIN || p.side > 1 ||
        p.epSquare > RECORD_NO_SQUARE || p.castling > 15)
        return false;
    // Built locally so a refusal midway leaves out untouched; the zeros also give unused nibbles
    // the value recordUnpack demands.
    uint8_t bytes[RECORD_BYTES] = {};
    uint64_t occupancy = 0;
    for (int k = 0; k < p.count; ++k) {
        if (p.square[k] > 63 || p.code[k] > 11) return false;
        // A repeated square would set one bit but use two nibbles, shifting the later codes onto
        // wrong squares.
        if (k > 0 && p.square[k] <= p.square[k - 1]) return false;
        occupancy |= uint64_t(1) << p.square[k];
        // Even k takes the low nibble, odd k the high one: k = 5 goes to the high half of byte 10.
        bytes[OFFSET_CODES + k / 2] |= uint8_t(p.code[k] << (4 * (k & 1)));
    }
    putLE(bytes, occupancy, 8);
    putLE(bytes + OFFSET_SCORE, uint16_t(p.score), 2);
    bytes[OFFSET_RESULT] = p.result;
    bytes[OFFSET_SIDE] = p.side;
    bytes[OFFSET_EP] = p.epSquare;
    bytes[OFFSET_CASTLING] = p.castling;
    bytes[OFFSET_HALFMOVE] = p.halfmove;
    bytes[OFFSET_VERSION] = RECORD_VERSION;
    memcpy(out, bytes, RECORD_BYTES);
    return true;
}

bool recordUnpack(const uint8_t in[RECORD_BYTES], TrainingPosition& p) {
    if (in[OFFSET_VERSION] != RECORD_VERSION || in[OFFSET_RESULT] > RESULT_WIN ||
        in[OFFSET_SIDE] > 1 || in[OFFSET_EP] > RECORD_NO_SQUARE || in[OFFSET_CASTLING] > 15)
        return false;
    uint64_t occupancy = getLE(in, 8);
    TrainingPosition q;
    while (occupancy) {
        // Checked before storing, since a 33rd bit would write past the arrays.
        if (q.count == RECORD_MAX_PIECES) return false;
        const int s = std::countr_zero(occupancy);
        occupancy &= occupancy - 1;
        const uint8_t code = (in[OFFSET_CODES + q.count / 2] >> (4 * (q.count & 1))) & 15;
        if (code > 11) return false;
        q.square[q.count] = uint8_t(s);
        q.code[q.count] = code;
        ++q.count;
    }
    // With leftover nibbles forced to zero, an accepted record packs back to the same bytes.
    for (int k = q.count; k < RECORD_MAX_PIECES; ++k)
        if ((in[OFFSET_CODES + k / 2] >> (4 * (k & 1))) & 15) return false;
    // Restores the sign: 0xFF9C reads as 65436 and becomes -100.
    q.score = int16_t(uint16_t(getLE(in + OFFSET_SCORE, 2)));
    q.result = in[OFFSET_RESULT];
    q.side = in[OFFSET_SIDE];
    q.epSquare = in[OFFSET_EP];
    q.castling = in[OFFSET_CASTLING];
    q.halfmove = in[OFFSET_HALFMOVE];
    p = q;
    return true;
}

// Checks nothing itself: squares must be below 64 and codes at most 11, as recordUnpack ensures.
std::string recordFen(const TrainingPosition& p) {
    static const char letters[] = "PNBRQKpnbrqk";
    char board[64];
    memset(board, 0, sizeof board);
    for (int k = 0; k < p.count; ++k) board[p.square[k]] = letters[p.code[k]];
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const char c = board[8 * rank + file];
            if (!c) {
                ++empty;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += p.side ? " b " : " w ";
    const char* rights = "KQkq";
    size_t before = fen.size();
    for (int k = 0; k < 4; ++k)
        if (p.castling & (1 << k)) fen += rights[k];
    if (fen.size() == before) fen += '-';
    fen += ' ';
    if (p.epSquare < 64) {
        // Square 20 gives file 4 and rank 2, printed as e3.
        fen += char('a' + p.epSquare % 8);
        fen += char('1' + p.epSquare / 8);
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(p.halfmove) + " 1";
    return fen;
}

bool recordReaderOpen(RecordReader& r, const char* path) {
    r = RecordReader{};
    r.file = fopen(path, "rb");
    return r.file != nullptr;
}

void recordReaderClose(RecordReader& r) {
    if (r.file) fclose(r.file);
    r.file = nullptr;
}

size_t recordRead(RecordReader& r, uint8_t* buffer, size_t maxRecords) {
    if (!r.file || r.ended || maxRecords == 0) return 0;
    const size_t want = maxRecords * RECORD_BYTES;
    size_t have = r.carried;
    memcpy(buffer, r.carry, r.carried);
    while (have < want) {
        const size_t got = fread(buffer + have, 1, want - have, r.file);
        have += got;
        // A short read is retried; only zero bytes means the end or an error.
        if (got == 0) break;
    }
    const size_t whole = have / RECORD_BYTES;
    r.carried = have % RECORD_BYTES;
    memcpy(r.carry, buffer + whole * RECORD_BYTES, r.carried);
    // A 100-byte file read with room for more returns 3 records here, leaves partialBytes at 4,
    // and the next call returns 0.
    if (have < want) {
        // The end of the file (or an error): what is left over is a record cut short.
        r.ended = true;
        r.partialBytes = r.carried;
    }
    return whole;
}
