// Placement values: what a piece of each kind is worth on each square, in the opening and in
// the endgame: placement weights times the shapes below; black's mirror white's. make keeps
// their sums per colour in the position, from the board's copy that evalInit fills.
#pragma once

#include <array>

#include "board/tables.h"
#include "eval/weights.h"

namespace placement {
// From the edge to the centre along a file or a rank.
inline constexpr int centre[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
inline constexpr int knightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
inline constexpr int knightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
inline constexpr int rookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
// The king's file: sheltered on b and g, exposed in the centre (the king-safety danger reads it
// too).
inline constexpr int kingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};
}  // namespace placement

// Calls f(weight, count) for each placement weight that a white piece of that kind earns on s;
// the table and the trace both read the placement this way.
template <typename F>
constexpr void placementCounts(int kind, int s, F&& f) {
    using namespace placement;
    const int file = fileOf(s), rank = rankOf(s);
    switch (kind) {
    case PAWN: f(W_PAWN_CENTRE_FILE, centre[file]); break;
    case KNIGHT:
        f(W_KNIGHT_CENTRE, knightLine[file] + knightLine[rank]);
        f(W_KNIGHT_ADVANCE, knightRank[rank]);
        if (s == A8 || s == H8) f(W_KNIGHT_CORNER, 1);
        break;
    case BISHOP:
        f(W_BISHOP_CENTRE, centre[file] + centre[rank]);
        if (rank == 0) f(W_BISHOP_BACK_RANK, 1);
        if (file == rank || file + rank == 7) f(W_BISHOP_LONG_DIAGONAL, 1);
        break;
    case ROOK: f(W_ROOK_FILE, rookFile[file]); break;
    case QUEEN:
        f(W_QUEEN_CENTRE, centre[file] + centre[rank]);
        if (rank == 0) f(W_QUEEN_BACK_RANK, 1);
        break;
    case KING:
        f(W_KING_FILE, kingFile[file]);
        f(W_KING_CENTRE, centre[file] + centre[rank]);
        break;
    default: break;
    }
}

using PlacementTable = std::array<std::array<std::array<PsqValue, 64>, 8>, 2>;

constexpr PlacementTable buildPlacementTable() {
    PlacementTable t{};
    for (int k = PAWN; k <= KING; ++k)
        for (int s = 0; s < 64; ++s) {
            Score v;
            placementCounts(k, s, [&](Weight w, int n) { v += weightValue[w] * n; });
            t[WHITE][k][s] = {v.opening, v.endgame};
        }
    for (int k = 0; k < 8; ++k)
        for (int s = 0; s < 64; ++s) t[BLACK][k][s] = t[WHITE][k][s ^ 56];
    return t;
}

inline constexpr PlacementTable placementValues = buildPlacementTable();

// Material signature: the counts of one colour's pawns (0-8), knights, bishops, rooks (0-2 each)
// and queen (0-1) as one number, the index of the material tables. make keeps it per colour,
// from the board's copy of these weights.
inline constexpr int32_t signatureWeight[8] = {0, 1, 9, 27, 81, 243, 0, 0};
