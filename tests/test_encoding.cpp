// The packed move and its derived codes.
#include <gtest/gtest.h>

#include "board/types.h"

namespace {

// Checks that the move builders pack their fields into the expected integer and that the accessors
// read the same move back. Each row pairs a built move with its literal value and decoded fields,
// and one loop runs the same checks on every row.
struct MoveCase {
    const char* what;
    Move move;
    Move value;
    int from, to, pc, capt, prom, typeCode, captureCode;
    bool tactical;
};

TEST(MoveEncoding, BuildersAccessorsAndCodes) {
    const MoveCase cases[] = {
        {"e1g1 castling", makeCastle(E1, G1), 0xE184, E1, G1, KING, 0, 0, 14, 0, false},
        {"e8c8 castling", makeCastle(E8, C8), 0xEEBC, E8, C8, KING, 0, 0, 14, 0, false},
        {"e7e8=Q", makePromotion(E7, E8, 0, QUEEN), 0x1421F34, E7, E8, PAWN, 0, QUEEN, 33, 0, true},
        {"e2e4 double step", makeDoubleStep(E2, E4), 0x1170C, E2, E4, PAWN, 0, 0, 17, 0, false},
        {"e5xd6 en passant", makeEnPassant(E5, D6), 0x241AE4, E5, D6, PAWN, PAWN, 0, 1, 9, true},
        {"Nb1xc3 capturing a bishop", makeMove(B1, C3, KNIGHT, BISHOP), 0xC2481, B1, C3, KNIGHT,
         BISHOP, 0, 2, 3, true},
        {"b7xa8=N capturing a rook", makePromotion(B7, A8, ROOK, KNIGHT), 0x0921E31, B7, A8, PAWN,
         ROOK, KNIGHT, 33, 4, true},
        {"a2a3", makePawnStep(A2, A3), 0x1408, A2, A3, PAWN, 0, 0, 1, 0, false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.move, c.value);
        EXPECT_EQ(moveFrom(c.move), c.from);
        EXPECT_EQ(moveTo(c.move), c.to);
        EXPECT_EQ(movePc(c.move), c.pc);
        EXPECT_EQ(moveCapt(c.move), c.capt);
        EXPECT_EQ(moveProm(c.move), c.prom);
        // Bits 12 to 17 hold the piece and the castling, double-step and promotion flags: 8 + 6 =
        // 14 for a castling king.
        EXPECT_EQ(moveTypeCode(c.move), c.typeCode);
        // Bits 18 to 21 hold the captured piece, plus 8 for en passant: 8 + 1 = 9.
        EXPECT_EQ(captureCode(c.move), c.captureCode);
        EXPECT_EQ(isTactical(c.move), c.tactical);
        // The promotion piece ends at bit 24.
        EXPECT_EQ(c.move >> 25, 0u);
    }
}

}  // namespace
