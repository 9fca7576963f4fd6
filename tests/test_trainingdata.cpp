// The training-record format: the documented bytes, round trips through the engine's positions,
// refused records, and reading files cut off in the middle of a record.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "positionrecord.h"
#include "support.h"
#include "trainingdata.h"

namespace {

std::vector<uint8_t> packed(const TrainingPosition& p) {
    std::vector<uint8_t> bytes(RECORD_BYTES);
    EXPECT_TRUE(recordPack(p, bytes.data()));
    return bytes;
}

TEST(TrainingData, StartPositionHasTheDocumentedBytes) {
    Position& pos = setPosition("startpos");
    std::vector<uint8_t> b = packed(recordOfPosition(pos, -300, RESULT_WIN));
    // clang-format off
    const std::vector<uint8_t> expected = {
        0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // occupancy, a1 the lowest bit
        0x13, 0x42, 0x25, 0x31, 0x00, 0x00, 0x00, 0x00,  // R N, B Q, K B, N R, white pawns
        0x66, 0x66, 0x66, 0x66, 0x79, 0xA8, 0x8B, 0x97,  // black pawns, r n, b q, k b, n r
        0xD4, 0xFE,                                      // -300
        2, 0, 64, 15, 0, 1};                             // result, side, ep, castling, clock, version
    // clang-format on
    EXPECT_EQ(b, expected);
}

// Every field survives packing, unpacking and the FEN of the record.
TEST(TrainingData, PositionsRoundTrip) {
    const struct {
        const char* fen;
        bool chess960;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},  // 32 pieces
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 7 1", false},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 1", false},  // en passant
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 1", false},   // black takes
        {"8/8/8/3k4/8/8/8/3K4 b - - 254 1", false},
        {"8/8/4k3/8/8/8/8/R3K3 w Q - 99 1", false},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        Position& pos = setPosition(c.fen, c.chess960);
        for (int score : {0, 1, -1, 9871, -9871}) {
            for (int result : {RESULT_LOSS, RESULT_DRAW, RESULT_WIN}) {
                const TrainingPosition in = recordOfPosition(pos, score, result);
                std::vector<uint8_t> b = packed(in);
                TrainingPosition out;
                ASSERT_TRUE(recordUnpack(b.data(), out));
                EXPECT_EQ(out.count, popcount(pos.occupied[2]));
                EXPECT_EQ(0, memcmp(out.square, in.square, sizeof in.square));
                EXPECT_EQ(0, memcmp(out.code, in.code, sizeof in.code));
                EXPECT_EQ(out.score, score);
                EXPECT_EQ(out.result, result);
                EXPECT_EQ(out.side, pos.side);
                EXPECT_EQ(out.castling, pos.castle);
                EXPECT_EQ(int(out.epSquare), pos.epSquare == NO_SQUARE ? 64 : pos.epSquare);
                if (!c.chess960) {
                    EXPECT_EQ(recordFen(out), c.fen);
                }
            }
        }
    }
}

TEST(TrainingData, ScoresAndClocksAreClampedToTheirFields) {
    Position& pos = setPosition("8/8/8/3k4/8/8/8/3K4 w - - 0 1");
    pos.fifty = 300;
    TrainingPosition p = recordOfPosition(pos, 40000, RESULT_DRAW);
    EXPECT_EQ(p.halfmove, 255);
    EXPECT_EQ(p.score, 32767);
    EXPECT_EQ(recordOfPosition(pos, -40000, RESULT_DRAW).score, -32767);
}

TEST(TrainingData, BadRecordsAreRefused) {
    Position& pos = setPosition("startpos");
    const std::vector<uint8_t> good = packed(recordOfPosition(pos, 20, RESULT_DRAW));
    // clang-format off
    const struct {
        const char* what;
        int offset;
        uint8_t value;
    } faults[] = {
        {"another version", 31, 2},
        {"no version", 31, 0},
        {"piece code 12", 8, 0x1C},
        {"piece code 15", 23, 0xF7},
        {"result 3", 26, 3},
        {"side 2", 27, 2},
        {"en-passant square 65", 28, 65},
        {"castling bit 16", 29, 16},
    };
    // clang-format on
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        std::vector<uint8_t> b = good;
        b[size_t(f.offset)] = f.value;
        TrainingPosition out;
        EXPECT_FALSE(recordUnpack(b.data(), out));
    }
    // Fewer pieces than the codes say: the king on e1 gone, its code nibble left in place.
    std::vector<uint8_t> b = good;
    b[0] = 0x00;  // a1-h1 empty: 24 pieces, the last eight nibbles must be zero
    TrainingPosition out;
    EXPECT_FALSE(recordUnpack(b.data(), out));

    TrainingPosition p = recordOfPosition(pos, 0, RESULT_DRAW);
    uint8_t bytes[RECORD_BYTES];
    std::swap(p.square[0], p.square[1]);
    EXPECT_FALSE(recordPack(p, bytes)) << "squares out of order";
    p = recordOfPosition(pos, 0, RESULT_DRAW);
    p.code[3] = 12;
    EXPECT_FALSE(recordPack(p, bytes));
    p = recordOfPosition(pos, 0, 3);
    EXPECT_FALSE(recordPack(p, bytes));
}

// A file cut off inside a record reads as its whole records, in any block size.
TEST(TrainingData, ReaderIgnoresATrailingPartialRecord) {
    TempDir dir;
    const std::string path = dir.file("cut.bin");
    std::vector<std::vector<uint8_t>> records;
    std::string bytes;
    const char* fens[] = {"startpos", "8/8/8/3k4/8/8/8/3K4 b - - 3 1",
                          "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "8/P7/8/8/8/8/8/k1K5 w - - 0 1",
                          "4k3/8/8/8/8/8/8/4K2R w K - 5 1"};
    for (int k = 0; k < 5; ++k) {
        records.push_back(packed(recordOfPosition(setPosition(fens[k]), k * 10 - 20, k % 3)));
        bytes.append(records.back().begin(), records.back().end());
    }
    for (size_t cut : {size_t(0), size_t(1), size_t(31)}) {
        writeFile(path, bytes + std::string(cut, '\x07'));
        for (size_t block : {size_t(1), size_t(2), size_t(5), size_t(64)}) {
            SCOPED_TRACE("cut " + std::to_string(cut) + ", block " + std::to_string(block));
            RecordReader r;
            ASSERT_TRUE(recordReaderOpen(r, path.c_str()));
            std::vector<uint8_t> buffer(block * RECORD_BYTES);
            std::vector<std::vector<uint8_t>> read;
            while (size_t n = recordRead(r, buffer.data(), block))
                for (size_t k = 0; k < n; ++k)
                    read.emplace_back(buffer.begin() + long(k * RECORD_BYTES),
                                      buffer.begin() + long((k + 1) * RECORD_BYTES));
            EXPECT_EQ(read, records);
            EXPECT_EQ(r.partialBytes, cut);
            recordReaderClose(r);
        }
    }
    RecordReader missing;
    EXPECT_FALSE(recordReaderOpen(missing, dir.file("none.bin").c_str()));
}

}  // namespace
