// Material tables: balance, phase and term switches for every pair of material signatures.
#include <algorithm>
#include <cstdlib>

#include "board/attacks.h"
#include "eval/eval.h"
#include "eval/evalinfo.h"

// Scores the material of both sides and packs the game phase with the king-safety and
// bishop-ending switches into a flag word. initMaterialTables has fillEntry store both results
// under [white signature][black signature], so it must run before the tables are read.
// countMaterial works from the bitboards instead: it shares the base score and phase steps but
// adds no imbalance term, drawn-ending zero or bishop-ending flag.
int16_t materialScore[MATERIAL_SIZE][MATERIAL_SIZE];
uint16_t materialFlags[MATERIAL_SIZE][MATERIAL_SIZE];

namespace {
struct Counts {
    int p, n, b, r, q;
};

// Each weight is one more than the largest total of the smaller kinds, so counts within the table
// limits never collide. Beyond them they do: three knights give 27, the same as one bishop.
constexpr int signature(const Counts& m) {
    return signatureWeight[PAWN] * m.p + signatureWeight[KNIGHT] * m.n +
           signatureWeight[BISHOP] * m.b + signatureWeight[ROOK] * m.r +
           signatureWeight[QUEEN] * m.q;
}

// Steps shared with the direct count: piece values, bishop pair, pair against heavy pieces.
int baseScore(const Counts& w, const Counts& b) {
    int score = pieceValue[QUEEN] * (w.q - b.q) + pieceValue[ROOK] * (w.r - b.r) +
                pieceValue[BISHOP] * (w.b - b.b) + pieceValue[KNIGHT] * (w.n - b.n) +
                pieceValue[PAWN] * (w.p - b.p);
    if (w.b >= 2) score += 50;
    if (b.b >= 2) score -= 50;
    // On top of its 50, a lone bishop pair earns 10 when its side has fewer rooks or fewer queens.
    if ((w.r < b.r || w.q < b.q) && w.b >= 2 && b.b < 2)
        score += 10;
    else if ((b.r < w.r || b.q < w.q) && b.b >= 2 && w.b < 2)
        score -= 10;
    return score;
}

int phaseAndSafety(const Counts& w, const Counts& b) {
    int phase = 4 * (w.q + b.q) + 2 * (w.r + b.r) + w.b + b.b + w.n + b.n;
    // Two queens, four rooks and eight minors give 8 + 8 + 8 = 24; promoted pieces can raise the
    // sum further, hence the cap.
    if (phase > MAX_PHASE) phase = MAX_PHASE;
    int flags = phase << PHASE_SHIFT;
    // Each king's flag depends on the other side's material: a queen and at least one more piece.
    if (b.q > 0 && b.r + b.b + b.n > 0) flags |= FLAG_WHITE_KING_SAFETY;
    if (w.q > 0 && w.r + w.b + w.n > 0) flags |= FLAG_BLACK_KING_SAFETY;
    return flags;
}

// Equal pieces cancel kind by kind, so the result encodes only what a has beyond b.
int excess(const Counts& a, const Counts& b) {
    auto over = [](int x, int y) { return x > y ? x - y : 0; };
    return signature({over(a.p, b.p), over(a.n, b.n), over(a.b, b.b), over(a.r, b.r),
                      over(a.q, b.q)});
}

// An excess is never negative, so the default -1 matches nothing.
bool isOneOf(int x, int a, int b, int c = -1) { return x == a || x == b || x == c; }

// Rook against minor and two pawns, rook and pawn against two minors, queen against rook,
// minor and two pawns: the side with the lone heavy piece gets a little, less when other
// heavy pieces stay on the board.
int imbalance(const Counts& w, const Counts& b) {
    int x = std::min(w.q, b.q) + std::min(w.r, b.r);
    int ew = excess(w, b), eb = excess(b, w);
    // Rook against bishop and two pawns is 81 against 29: 20 points with no shared heavy pair, 0
    // with one, -20 with two.
    if (ew == 81 && isOneOf(eb, 29, 11)) return 20 - 20 * x;
    if (isOneOf(ew, 29, 11) && eb == 81) return -(20 - 20 * x);
    if (ew == 82 && isOneOf(eb, 18, 36, 54)) return 30 - 30 * x;
    if (isOneOf(ew, 18, 36, 54) && eb == 82) return -(30 - 30 * x);
    if (ew == 243 && isOneOf(eb, 92, 110)) return 10 - 20 * x;
    if (isOneOf(ew, 92, 110) && eb == 243) return -(10 - 20 * x);
    return 0;
}

// One side of a drawn combination: pawns in [pMin, pMax] and exactly these pieces.
struct DrawSide {
    int pMin, pMax, n, b, r;
    bool matches(const Counts& m) const {
        return m.q == 0 && m.p >= pMin && m.p <= pMax && m.n == n && m.b == b && m.r == r;
    }
};

struct DrawPair {
    DrawSide one, other;
};

constexpr DrawSide K{0, 0, 0, 0, 0}, KN{0, 0, 1, 0, 0}, KB{0, 0, 0, 1, 0}, KNN{0, 0, 2, 0, 0},
    KR{0, 0, 0, 0, 1}, KP{1, 3, 0, 0, 0}, KNP{1, 3, 1, 0, 0}, KBP{1, 2, 0, 1, 0},
    KRN{0, 0, 1, 0, 1}, KRB{0, 0, 0, 1, 1};

constexpr DrawPair drawnCombinations[] = {
    {K, KN},    {K, KB},   {K, KNN},   {KP, KN},  {KP, KB}, {KN, KNN}, {KN, KB},  {KN, KR},
    {KNP, KNN}, {KNN, KB}, {KNN, KBP}, {KNN, KR}, {KB, KR}, {KR, KRN}, {KR, KRB},
};

bool isDrawnCombination(const Counts& w, const Counts& b) {
    for (const DrawPair& d : drawnCombinations) {
        if (d.one.matches(w) && d.other.matches(b)) return true;
        // The list holds each pairing in one order, so the colours are also tried swapped.
        if (d.one.matches(b) && d.other.matches(w)) return true;
    }
    return false;
}

void fillEntry(const Counts& w, const Counts& b) {
    int score = baseScore(w, b) + imbalance(w, b);
    if (isDrawnCombination(w, b)) score = 0;
    int flags = phaseAndSafety(w, b);
    // Counts carry no square colours, so the flag says only that each side has one bishop, no
    // other pieces, and pawn counts within two.
    if (w.q + b.q + w.r + b.r + w.n + b.n == 0 && w.b == 1 && b.b == 1 && std::abs(w.p - b.p) <= 2)
        flags |= FLAG_OPPOSITE_BISHOPS;
    materialScore[signature(w)][signature(b)] = int16_t(score);
    materialFlags[signature(w)][signature(b)] = uint16_t(flags);
}

Counts countsOf(const Position& pos, int c) {
    return {bitCount(pos.pieces(c, PAWN)), bitCount(pos.pieces(c, KNIGHT)),
            bitCount(pos.pieces(c, BISHOP)), bitCount(pos.pieces(c, ROOK)),
            bitCount(pos.pieces(c, QUEEN))};
}
}  // namespace

// Each side has 2 * 27 * 9 = 486 combinations, which makes 236196 entries.
void initMaterialTables() {
    Counts w{}, b{};
    for (w.q = 0; w.q <= 1; ++w.q)
        for (w.r = 0; w.r <= 2; ++w.r)
            for (w.b = 0; w.b <= 2; ++w.b)
                for (w.n = 0; w.n <= 2; ++w.n)
                    for (w.p = 0; w.p <= 8; ++w.p)
                        for (b.q = 0; b.q <= 1; ++b.q)
                            for (b.r = 0; b.r <= 2; ++b.r)
                                for (b.b = 0; b.b <= 2; ++b.b)
                                    for (b.n = 0; b.n <= 2; ++b.n)
                                        for (b.p = 0; b.p <= 8; ++b.p) fillEntry(w, b);
}

MaterialResult countMaterial(const Position& pos) {
    Counts w = countsOf(pos, WHITE), b = countsOf(pos, BLACK);
    return {baseScore(w, b), phaseAndSafety(w, b)};
}
