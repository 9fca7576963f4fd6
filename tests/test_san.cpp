// SAN and coordinate move text in, read against the legal list of a position.
#include <gtest/gtest.h>

#include <string>

#include "board/movetext.h"
#include "movegen/movegen.h"
#include "movegen/san.h"
#include "support.h"

namespace {

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const TWO_KNIGHTS_FILE = "4k3/8/8/8/8/8/8/N1N1K3 w - - 0 1";  // a1, c1 -> b3
const char* const TWO_KNIGHTS_RANK = "4k3/8/8/N7/8/8/8/N3K3 w - - 0 1";   // a5, a1 -> b3
const char* const PROMOTION = "r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1";

TEST(San, ReadsAgainstTheLegalList) {
    struct Case {
        const char* fen;
        const char* text;
        SanStatus status;
        const char* move;  // coordinate text of the move read, when read
    };
    const Case cases[] = {
        // Piece moves, captures with and without the mark, pawn captures and pushes.
        {"startpos", "Nf3", SanStatus::Ok, "g1f3"},
        {"startpos", "e4", SanStatus::Ok, "e2e4"},
        {KIWIPETE, "Nxd7", SanStatus::Ok, "e5d7"},
        {KIWIPETE, "Nd7", SanStatus::Ok, "e5d7"},
        {KIWIPETE, "Qxf6", SanStatus::Ok, "f3f6"},
        {KIWIPETE, "dxe6", SanStatus::Ok, "d5e6"},
        {KIWIPETE, "de6", SanStatus::Ok, "d5e6"},
        {KIWIPETE, "gxh3", SanStatus::Ok, "g2h3"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", SanStatus::Ok, "e5d6"},
        // A pawn move without its file is a push: "d5" never names exd5.
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "d5", SanStatus::Illegal, ""},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "exd5", SanStatus::Ok, "e4d5"},
        // Disambiguation by file, by rank, by both; ambiguous without it.
        {TWO_KNIGHTS_FILE, "Nab3", SanStatus::Ok, "a1b3"},
        {TWO_KNIGHTS_FILE, "Ncb3", SanStatus::Ok, "c1b3"},
        {TWO_KNIGHTS_FILE, "Nb3", SanStatus::Ambiguous, "a1b3"},
        {TWO_KNIGHTS_RANK, "N1b3", SanStatus::Ok, "a1b3"},
        {TWO_KNIGHTS_RANK, "N5xb3", SanStatus::Ok, "a5b3"},
        {TWO_KNIGHTS_RANK, "Nab3", SanStatus::Ambiguous, "a1b3"},
        {TWO_KNIGHTS_RANK, "Na1b3", SanStatus::Ok, "a1b3"},
        {TWO_KNIGHTS_RANK, "Na1-b3", SanStatus::Ok, "a1b3"},
        // A pinned knight is not a candidate, so no disambiguation is needed.
        {"4k3/4r3/8/1N6/8/8/4N3/4K3 w - - 0 1", "Nc3", SanStatus::Ok, "b5c3"},
        // Castling in both spellings, with marks; none without the right.
        {KIWIPETE, "O-O", SanStatus::Ok, "e1g1"},
        {KIWIPETE, "0-0", SanStatus::Ok, "e1g1"},
        {KIWIPETE, "O-O-O", SanStatus::Ok, "e1c1"},
        {KIWIPETE, "0-0-0+", SanStatus::Ok, "e1c1"},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", SanStatus::Illegal, ""},
        // Promotions with and without '=', captures, lower case, a missing piece.
        {PROMOTION, "b8=Q", SanStatus::Ok, "b7b8q"},
        {PROMOTION, "b8Q", SanStatus::Ok, "b7b8q"},
        {PROMOTION, "b8=N+", SanStatus::Ok, "b7b8n"},
        {PROMOTION, "b8(R)", SanStatus::Ok, "b7b8r"},
        {PROMOTION, "bxa8=B", SanStatus::Ok, "b7a8b"},
        {PROMOTION, "bxa8q", SanStatus::Ok, "b7a8q"},
        {PROMOTION, "b8", SanStatus::Illegal, ""},
        {PROMOTION, "b8=K", SanStatus::Unreadable, ""},
        {PROMOTION, "Nb8=Q", SanStatus::Unreadable, ""},
        // Check, mate and annotation marks.
        {KIWIPETE, "Qxf6+", SanStatus::Ok, "f3f6"},
        {KIWIPETE, "Qxf6#!?", SanStatus::Ok, "f3f6"},
        {"startpos", "e4!!", SanStatus::Ok, "e2e4"},
        // Coordinate text; a promotion needs its letter, a plain move takes none.
        {"startpos", "e2e4", SanStatus::Ok, "e2e4"},
        {KIWIPETE, "e1g1", SanStatus::Ok, "e1g1"},
        {PROMOTION, "b7b8n", SanStatus::Ok, "b7b8n"},
        {PROMOTION, "b7b8", SanStatus::Illegal, ""},
        {"startpos", "e2e4q", SanStatus::Illegal, ""},
        {"startpos", "e2e5", SanStatus::Illegal, ""},
        // Illegal and unreadable texts.
        {"startpos", "Nb5", SanStatus::Illegal, ""},
        {"startpos", "Ke2", SanStatus::Illegal, ""},
        {"startpos", "", SanStatus::Unreadable, ""},
        {"startpos", "+", SanStatus::Unreadable, ""},
        {"startpos", "N", SanStatus::Unreadable, ""},
        {"startpos", "Nz9", SanStatus::Unreadable, ""},
        {"startpos", "e9", SanStatus::Unreadable, ""},
        {"startpos", "O-O-O-O", SanStatus::Unreadable, ""},
        {"startpos", "Ng1h3f4", SanStatus::Unreadable, ""},
        {"startpos", "knight f3", SanStatus::Unreadable, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.text);
        Position& pos = setPosition(c.fen);
        MoveList legal;
        genLegal(pos, legal);
        SanResult r = moveFromText(legal, c.text);
        EXPECT_EQ(r.status, c.status);
        if (c.move[0]) {
            EXPECT_EQ(moveToString(r.move), c.move);
        } else {
            EXPECT_EQ(r.move, MOVE_NONE);
        }
        if (c.status == SanStatus::Ambiguous) {
            EXPECT_NE(r.other, MOVE_NONE);
            EXPECT_NE(r.other, r.move);
        }
    }
}

// The written form, read back to the same move: every legal move of positions with the cases
// that need care (disambiguation, promotions, castling of both variants, checks and mates).
TEST(San, WritesWhatItReads) {
    struct Case {
        const char* fen;
        bool chess960;
        const char* move;  // coordinates
        const char* san;
    };
    const Case cases[] = {
        {"startpos", false, "g1f3", "Nf3"},
        {TWO_KNIGHTS_FILE, false, "a1b3", "Nab3"},
        {TWO_KNIGHTS_RANK, false, "a5b3", "N5b3"},
        // Three queens: neither the file nor the rank alone names the one from e4.
        {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", false, "h4e1", "Qh4e1"},
        {"1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1", false, "e4e1", "Qee1"},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, "e5d6", "exd6"},
        {PROMOTION, false, "b7a8q", "bxa8=Q+"},
        {PROMOTION, false, "b7b8n", "b8=N"},
        {KIWIPETE, false, "e1c1", "O-O-O"},
        {KIWIPETE, false, "f3f6", "Qxf6"},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 1", false, "f3f7",
         "Qxf7#"},
        // Chess960 castling is written king-takes-rook in coordinates.
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, "e1g1", "O-O"},
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", true, "e1b1", "O-O-O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " : " + c.move);
        Position& pos = setPosition(c.fen, c.chess960);
        MoveList legal;
        genLegal(pos, legal);
        const SanResult r = moveFromText(legal, c.move);
        ASSERT_EQ(r.status, SanStatus::Ok);
        EXPECT_EQ(moveToSan(pos, r.move), c.san);
    }
    for (const char* fen : {KIWIPETE, PROMOTION, "1k6/8/8/8/4Q2Q/8/8/K6Q w - - 0 1"}) {
        Position& pos = setPosition(fen);
        MoveList legal;
        genLegal(pos, legal);
        for (int k = 0; k < legal.count; ++k) {
            const std::string san = moveToSan(pos, legal.moves[k].move);
            const SanResult back = moveFromSan(legal, san.c_str());
            EXPECT_EQ(back.status, SanStatus::Ok) << fen << " " << san;
            EXPECT_EQ(back.move, legal.moves[k].move) << fen << " " << san;
        }
    }
}

}  // namespace
