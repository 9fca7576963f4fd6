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

}  // namespace
