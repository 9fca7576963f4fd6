// Start-up tables: attacks, rays, line tables behind the slider lookups, placement values.
#include "board/tables.h"

#include <cstdlib>
#include <cstring>

Bitboard diagonalMask[64];
Bitboard antiDiagonalMask[64];
Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard pawnAttacks[64][2];
Bitboard pawnPush[64][2];
Bitboard pawnDoublePush[64][2];
Bitboard lineAttacks[2][4][64][128];
int32_t lineStep[64][64];
Bitboard rays[8][64];
Bitboard between[64][64];
Bitboard fileMask[64];
int32_t castleMask[64];
PsqValue psqTable[2][8][64];
Bitboard rookLines[64];
Bitboard bishopLines[64];
const int rayStep[8] = {-9, -1, +7, +8, +9, +1, -7, -8};

namespace {
// The diagonal masks the slider index folds read.
void fillSquareMasks() {
    for (int s = 0; s < 64; ++s) {
        diagonalMask[s] = antiDiagonalMask[s] = bit(s);
        int f = fileOf(s), r = rankOf(s);
        for (int d = 1; d < 8; ++d) {
            if (f + d < 8 && r + d < 8) diagonalMask[s] |= bit(s + 9 * d);
            if (f - d >= 0 && r - d >= 0) diagonalMask[s] |= bit(s - 9 * d);
            if (f - d >= 0 && r + d < 8) antiDiagonalMask[s] |= bit(s + 7 * d);
            if (f + d < 8 && r - d >= 0) antiDiagonalMask[s] |= bit(s - 7 * d);
        }
    }
}

// One step along a line: valid when on the board and not across the a/h edge.
bool stepOk(int from, int to) {
    return to >= 0 && to < 64 && std::abs(fileOf(to) - fileOf(from)) <= 2;
}

// A ray walk stops on leaving the board or wrapping between files a and h.
bool rayStepOk(int from, int to) {
    return to >= 0 && to < 64 && std::abs(fileOf(to) - fileOf(from)) <= 1;
}

// The two directions of each line kind: rank, file, diagonal (a1-h8), anti-diagonal (h1-a8).
constexpr int lineDirections[4][2] = {{1, -1}, {8, -8}, {9, -9}, {7, -7}};

int lineIndex(int line, int s, Bitboard occ) {
    switch (line) {
    case 0: return lineindex::rank(s, occ);
    case 1: return lineindex::file(s, occ);
    case 2: return lineindex::diagonal(s, occ);
    default: return lineindex::antiDiagonal(s, occ);
    }
}

// Fills lineAttacks[0 and 1][line] for every square. Subsets that share an index overwrite
// each other; the last one written has every unrepresented square occupied.
void buildLineTable(int line) {
    for (int s = 0; s < 64; ++s) {
        Bitboard mask = bit(s);
        for (int d : lineDirections[line])
            for (int q = s; rayStepOk(q, q + d); q += d) mask |= bit(q + d);
        int squares[8];
        int n = 0;
        for (Bitboard b = mask; b;) squares[n++] = popLsb(b);
        for (int k = 0; k < (1 << n); ++k) {
            Bitboard o = 0;
            for (int j = 0; j < n; ++j)
                if (k & (1 << j)) o |= bit(squares[j]);
            Bitboard attacks = 0, xray = 0;
            for (int d : lineDirections[line]) {
                int blockers = 0;
                for (int q = s; rayStepOk(q, q + d) && blockers < 2;) {
                    q += d;
                    if (blockers == 0) attacks |= bit(q);
                    if (o & bit(q)) {
                        if (++blockers == 2) xray |= bit(q);
                    }
                }
            }
            int i = lineIndex(line, s, o);
            lineAttacks[0][line][s][i] = attacks;
            lineAttacks[1][line][s][i] = xray;
        }
    }
}

Bitboard stepSet(int s, const int* steps, int count) {
    Bitboard b = 0;
    for (int i = 0; i < count; ++i)
        if (stepOk(s, s + steps[i])) b |= bit(s + steps[i]);
    return b;
}
}  // namespace

void initTables() {
    memset(lineAttacks, 0, sizeof(lineAttacks));
    memset(lineStep, 0, sizeof(lineStep));
    memset(rays, 0, sizeof(rays));
    memset(between, 0, sizeof(between));
    fillSquareMasks();
    for (int line = 0; line < 4; ++line) buildLineTable(line);

    for (int s = 0; s < 64; ++s) castleMask[s] = 15;
    castleMask[A1] = 13;
    castleMask[E1] = 12;
    castleMask[H1] = 14;
    castleMask[A8] = 7;
    castleMask[E8] = 3;
    castleMask[H8] = 11;

    for (int s = 0; s < 64; ++s) fileMask[s] = FILE_A << fileOf(s);

    static const int knightSteps[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
    static const int kingSteps[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
    static const int whitePawnSteps[2] = {7, 9};
    static const int blackPawnSteps[2] = {-7, -9};
    for (int s = 0; s < 64; ++s) {
        knightAttacks[s] = stepSet(s, knightSteps, 8);
        kingAttacks[s] = stepSet(s, kingSteps, 8);
    }
    for (int s = 0; s < 64; ++s) {
        pawnAttacks[s][WHITE] = stepSet(s, whitePawnSteps, 2);
        pawnAttacks[s][BLACK] = stepSet(s, blackPawnSteps, 2);
        pawnPush[s][WHITE] = s + 8 < 64 ? bit(s + 8) : 0;
        pawnPush[s][BLACK] = s - 8 >= 0 ? bit(s - 8) : 0;
    }
    for (int s = 0; s < 64; ++s) {
        pawnDoublePush[s][WHITE] = s + 16 < 64 ? bit(s + 16) : 0;
        pawnDoublePush[s][BLACK] = s - 16 >= 0 ? bit(s - 16) : 0;
    }

    for (int r = 0; r < 8; ++r)
        for (int s = 0; s < 64; ++s)
            for (int q = s; rayStepOk(q, q + rayStep[r]);) {
                q += rayStep[r];
                rays[r][s] |= bit(q);
                lineStep[s][q] = rayStep[r];
            }

    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b) {
            int d = lineStep[a][b];
            if (d == 0) continue;
            int ray = 0, back = 0;
            for (int r = 0; r < 8; ++r) {
                if (rayStep[r] == d) ray = r;
                if (rayStep[r] == -d) back = r;
            }
            between[a][b] = rays[ray][a] & rays[back][b];
        }

    for (int s = 0; s < 64; ++s) {
        rookLines[s] = rookAttacks(s, 0);
        bishopLines[s] = bishopAttacks(s, 0);
    }
}

void initPlacementTable() {
    static const int pawnFile[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static const int knightLine[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
    static const int knightRank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
    static const int bishopLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static const int rookFile[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
    static const int queenLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static const int kingLine[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
    static const int kingFile[8] = {3, 4, 2, 0, 0, 2, 4, 3};

    memset(psqTable, 0, sizeof(psqTable));
    for (int s = 0; s < 64; ++s) {
        int f = fileOf(s), r = rankOf(s);
        PsqValue* w = nullptr;
        w = &psqTable[WHITE][PAWN][s];
        *w = {6 * pawnFile[f], -3 * pawnFile[f]};

        w = &psqTable[WHITE][KNIGHT][s];
        *w = {11 * (knightLine[f] + knightLine[r] + knightRank[r]),
              2 * (knightLine[f] + knightLine[r])};
        if (s == A8 || s == H8) w->opening -= 100;

        w = &psqTable[WHITE][BISHOP][s];
        *w = {5 * (bishopLine[f] + bishopLine[r]), 2 * (bishopLine[f] + bishopLine[r])};
        if (r == 0) w->opening -= 8;
        if (f == r || f + r == 7) w->opening += 12;

        w = &psqTable[WHITE][ROOK][s];
        *w = {3 * rookFile[f], 0};

        w = &psqTable[WHITE][QUEEN][s];
        *w = {3 * (queenLine[f] + queenLine[r]), 3 * (queenLine[f] + queenLine[r])};
        if (r == 0) w->opening -= 6;

        w = &psqTable[WHITE][KING][s];
        *w = {15 * kingFile[f], 13 * (kingLine[f] + kingLine[r])};
    }
    for (int k = 0; k < 8; ++k)
        for (int s = 0; s < 64; ++s) psqTable[BLACK][k][s] = psqTable[WHITE][k][s ^ 56];
}
