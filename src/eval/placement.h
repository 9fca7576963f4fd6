// Placement values: what a piece of each kind is worth on each square, in the opening and in
// the endgame; black's mirror white's. make keeps their sums per colour in the position, from
// the board's copy that evalInit fills.
#pragma once

#include <array>

#include "board/tables.h"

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

using PlacementTable = std::array<std::array<std::array<PsqValue, 64>, 8>, 2>;

constexpr PlacementTable buildPlacementTable() {
    using namespace placement;
    PlacementTable t{};
    for (int s = 0; s < 64; ++s) {
        const int f = fileOf(s), r = rankOf(s);
        auto& w = t[WHITE];
        w[PAWN][s] = {6 * centre[f], -3 * centre[f]};
        w[KNIGHT][s] = {11 * (knightLine[f] + knightLine[r] + knightRank[r]),
                        2 * (knightLine[f] + knightLine[r])};
        if (s == A8 || s == H8) w[KNIGHT][s].opening -= 100;
        w[BISHOP][s] = {5 * (centre[f] + centre[r]), 2 * (centre[f] + centre[r])};
        if (r == 0) w[BISHOP][s].opening -= 8;
        if (f == r || f + r == 7) w[BISHOP][s].opening += 12;
        w[ROOK][s] = {3 * rookFile[f], 0};
        w[QUEEN][s] = {3 * (centre[f] + centre[r]), 3 * (centre[f] + centre[r])};
        if (r == 0) w[QUEEN][s].opening -= 6;
        w[KING][s] = {15 * kingFile[f], 13 * (centre[f] + centre[r])};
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
