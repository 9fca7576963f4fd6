// Attack queries and static exchange: pure functions of the position.
#pragma once

#include "board/position.h"
#include "board/tables.h"

// Piece values by kind: the exchange's, the material balance's and the quiescence margins'.
inline constexpr int pieceValue[8] = {0, 100, 325, 325, 500, 975, 10000, 0};

// Whether a slider of `orth` (moving along ranks and files) or of `diag` (along diagonals)
// reaches s through occ. A slider's reach is looked up only when one stands on an empty-board
// line through s, which most squares lack.
inline bool sliderReaches(int s, Bitboard occ, Bitboard orth, Bitboard diag) {
    return ((rookLines[s] & orth) && (rookAttacks(s, occ) & orth)) ||
           ((bishopLines[s] & diag) && (bishopAttacks(s, occ) & diag));
}
// The sliders of `orth` and `diag` that reach s through occ, looked up the same way.
inline Bitboard slidersReaching(int s, Bitboard occ, Bitboard orth, Bitboard diag) {
    Bitboard found = 0;
    if (bishopLines[s] & diag) found |= bishopAttacks(s, occ) & diag;
    if (rookLines[s] & orth) found |= rookAttacks(s, occ) & orth;
    return found;
}

// True when a piece of colour attacks one of the squares (false for an empty set).
inline bool isAttacked(const Position& pos, int colour, Bitboard squares) {
    const Bitboard own = pos.occupied[colour];
    const Bitboard orth = (pos.rooks | pos.queens) & own;
    const Bitboard diag = (pos.bishops | pos.queens) & own;
    const Bitboard knights = pos.knights & own;
    const Bitboard kings = pos.kings & own;
    const Bitboard pawns = pos.pawns & own;
    const Bitboard occ = pos.occupied[2];
    while (squares) {
        const int s = popLsb(squares);
        if ((knightAttacks[s] & knights) || (kingAttacks[s] & kings) ||
            (pawnAttacks[s][colour ^ 1] & pawns) || sliderReaches(s, occ, orth, diag))
            return true;
    }
    return false;
}

// Pieces of `colour` that alone stand between `target` and a slider of `sliderColour` on
// the slider's line. Only sliders on an empty-board line through the target are looked at.
inline Bitboard lineShields(const Position& pos, int target, int sliderColour, int colour) {
    const Bitboard theirs = pos.occupied[sliderColour];
    Bitboard sliders = (rookLines[target] & (pos.rooks | pos.queens) & theirs) |
                       (bishopLines[target] & (pos.bishops | pos.queens) & theirs);
    Bitboard result = 0;
    while (sliders) {
        const Bitboard b = between[popLsb(sliders)][target] & pos.occupied[2];
        if (b && !(b & (b - 1))) result |= b;
    }
    return result & pos.occupied[colour];
}

// Pieces of colour pinned to their own king.
inline Bitboard pinnedPieces(const Position& pos, int colour) {
    return lineShields(pos, pos.kingSquare[colour], colour ^ 1, colour);
}

// Pieces of colour whose move can uncover a check from an own slider.
inline Bitboard discoveredCandidates(const Position& pos, int colour) {
    return lineShields(pos, pos.kingSquare[colour ^ 1], colour, colour);
}

// Whether the pseudo-legal move of the side to move leaves its king safe; pinned is
// pinnedPieces(side). Not for evasions: those are legal as generated.
inline bool isLegal(const Position& pos, Move m, Bitboard pinned) {
    const int us = pos.side, them = us ^ 1;
    const int f = moveFrom(m), t = moveTo(m), k = pos.kingSquare[us];
    if (isCastle(m)) return true;
    if (isEnPassant(m)) {
        const int captured = makeSquare(fileOf(t), rankOf(f));
        const Bitboard occ = (pos.occupied[2] ^ bit(f) ^ bit(captured)) | bit(t);
        const Bitboard theirs = pos.occupied[them];
        return !(rookAttacks(k, occ) & (pos.rooks | pos.queens) & theirs) &&
               !(bishopAttacks(k, occ) & (pos.bishops | pos.queens) & theirs);
    }
    if (f == k) return !isAttacked(pos, them, bit(t));
    return !(pinned & bit(f)) || lineStep[f][k] == lineStep[t][k];
}

bool givesCheck(const Position& pos, Move m, Bitboard candidates);
int see(const Position& pos, Move m);
