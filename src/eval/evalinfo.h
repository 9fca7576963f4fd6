// Evaluation internals: the scratch record shared by the terms, the material tables and the
// term routines. Only the evaluation sources and its tests include this.
#pragma once

#include <array>
#include <cstdint>

#include "board/position.h"
#include "eval/pawntable.h"
#include "eval/placement.h"

struct EvalInfo {
    Bitboard byAll[2];
    Bitboard byPawns[2];
    Bitboard byKnights[2];
    Bitboard byBishops[2];
    Bitboard byRooks[2];
    Bitboard byQueens[2];
    Bitboard byKing[2];
    Bitboard kingZone[2];  // king neighbourhood widened one rank towards the opponent
    Bitboard kingNear[2];
    Bitboard pawnSpan[2];  // squares the pawns attack now or after advancing
    Bitboard pawnSet[2];
    int32_t opening[2];
    int32_t endgame[2];
    // Attacks on that colour's king: bits 0-9 near hits, 10-19 weight sum, 20+ attackers.
    int32_t kingAttackTally[2];
    int32_t flags;
    PawnEntry* pawnEntry;
};

// Material flags: opposite-bishop candidate, king safety of white / black, phase from bit 4.
constexpr int FLAG_OPPOSITE_BISHOPS = 1;
constexpr int FLAG_WHITE_KING_SAFETY = 2;
constexpr int FLAG_BLACK_KING_SAFETY = 4;
constexpr int PHASE_SHIFT = 4;
constexpr int MAX_PHASE = 24;

constexpr int MATERIAL_SIZE = 486;  // signatures 0-485: P 0-8, N/B/R 0-2, Q 0-1
extern int16_t materialScore[MATERIAL_SIZE][MATERIAL_SIZE];
extern uint16_t materialFlags[MATERIAL_SIZE][MATERIAL_SIZE];

struct MaterialResult {
    int32_t score;  // white's point of view
    int32_t flags;
};

// Direct count for material the signature cannot express.
MaterialResult countMaterial(const Position& pos);
// Fills materialScore and materialFlags (evalInit does).
void initMaterialTables();

inline constexpr int passedBonus[8] = {0, 0, 0, 13, 34, 77, 128, 0};

// King exposure by colour and square: 0 on b1/g1, growing towards the centre and up the board.
constexpr std::array<std::array<int32_t, 64>, 2> buildKingExposure() {
    constexpr int kingRank[8] = {1, 0, -2, -3, -4, -5, -6, -7};
    std::array<std::array<int32_t, 64>, 2> t{};
    for (int s = 0; s < 64; ++s)
        t[WHITE][s] = 5 - kingRank[rankOf(s)] - placement::kingFile[fileOf(s)];
    for (int s = 0; s < 64; ++s) t[BLACK][s] = t[WHITE][s ^ 56];
    return t;
}
inline constexpr auto kingExposure = buildKingExposure();

constexpr std::array<int32_t, 64> buildKingZoneOfFile() {
    std::array<int32_t, 64> t{};
    for (int s = 0; s < 64; ++s) t[s] = fileOf(s) <= 2 ? 0 : fileOf(s) <= 4 ? 1 : 2;
    return t;
}
inline constexpr auto kingZoneOfFile = buildKingZoneOfFile();

// Pawn-cover patterns (12 bits: four ranks of three files) to cover values. Flat for now:
// every own pattern is worth 1, every enemy pattern 0.
constexpr std::array<uint16_t, 4096> buildCoverTable(uint16_t value) {
    std::array<uint16_t, 4096> t{};
    for (auto& v : t) v = value;
    return t;
}
inline constexpr auto shelterTable = buildCoverTable(1);
inline constexpr auto stormTable = buildCoverTable(0);

inline int bitCount(Bitboard b) { return popcount(b); }

// Distance in king moves.
inline int squareDistance(int a, int b) {
    int df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
    df = df < 0 ? -df : df;
    dr = dr < 0 ? -dr : dr;
    return df > dr ? df : dr;
}

// Term routines, in the order the driver runs them.
void pawnAttackInfo(const Position& pos, EvalInfo& info, int c);
struct PawnScore {
    int32_t opening;
    int32_t endgame;
};
PawnScore evaluatePawnStructure(const Position& pos, EvalInfo& info, int c);
void evaluatePieces(const Position& pos, EvalInfo& info, int c);
void evaluateKingSafety(const Position& pos, EvalInfo& info, int k, int aggression);
void evaluatePassedPawns(const Position& pos, EvalInfo& info, int c);
bool cannotBeCaught(const Position& pos, int p, int c);
bool kingEscorts(const Position& pos, int p, int c);
