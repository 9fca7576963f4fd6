// Material tables: balance, phase and term switches for every pair of material signatures.
#include <algorithm>
#include <cstdlib>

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
    bool operator==(const Counts&) const = default;
};

// Each weight is one more than the largest total of the smaller kinds, so counts within the table
// limits never collide. Beyond them they do: three knights give 27, the same as one bishop.
constexpr int signature(const Counts& m) {
    return signatureWeight[PAWN] * m.p + signatureWeight[KNIGHT] * m.n +
           signatureWeight[BISHOP] * m.b + signatureWeight[ROOK] * m.r +
           signatureWeight[QUEEN] * m.q;
}

// The counts a signature inside the tables stands for.
constexpr Counts countsOfSignature(int sig) {
    Counts m{};
    m.q = sig / signatureWeight[QUEEN];
    sig %= signatureWeight[QUEEN];
    m.r = sig / signatureWeight[ROOK];
    sig %= signatureWeight[ROOK];
    m.b = sig / signatureWeight[BISHOP];
    sig %= signatureWeight[BISHOP];
    m.n = sig / signatureWeight[KNIGHT];
    m.p = sig % signatureWeight[KNIGHT];
    return m;
}

// The table holds one score for both phases.
constexpr bool singleValued(Weight first, Weight last) {
    for (int w = first; w <= last; ++w)
        if (weightValue[w].opening != weightValue[w].endgame) return false;
    return true;
}
static_assert(singleValued(W_PAWN_VALUE, W_QUEEN_VS_ROOK_MINOR_PAWNS_HEAVY));

// Steps shared with the direct count: piece values, bishop pair, pair against heavy pieces.
// Every weight here is white's gain, counted as white's number minus black's.
template <typename Trace>
int baseScore(const Counts& w, const Counts& b, Trace& trace) {
    Score s;
    addWeight(s, trace, WHITE, W_QUEEN_VALUE, w.q - b.q);
    addWeight(s, trace, WHITE, W_ROOK_VALUE, w.r - b.r);
    addWeight(s, trace, WHITE, W_BISHOP_VALUE, w.b - b.b);
    addWeight(s, trace, WHITE, W_KNIGHT_VALUE, w.n - b.n);
    addWeight(s, trace, WHITE, W_PAWN_VALUE, w.p - b.p);
    addWeight(s, trace, WHITE, W_BISHOP_PAIR, int(w.b >= 2) - int(b.b >= 2));
    if ((w.r < b.r || w.q < b.q) && w.b >= 2 && b.b < 2)
        addWeight(s, trace, WHITE, W_BISHOP_PAIR_DOWN_HEAVY, 1);
    else if ((b.r < w.r || b.q < w.q) && b.b >= 2 && w.b < 2)
        addWeight(s, trace, WHITE, W_BISHOP_PAIR_DOWN_HEAVY, -1);
    return s.opening;
}

int phaseAndSafety(const Counts& w, const Counts& b) {
    int phase = phaseWeight::QUEEN * (w.q + b.q) + phaseWeight::ROOK * (w.r + b.r) +
                phaseWeight::BISHOP * (w.b + b.b) + phaseWeight::KNIGHT * (w.n + b.n);
    if (phase > MAX_PHASE) phase = MAX_PHASE;
    int flags = phase << PHASE_SHIFT;
    if (b.q > 0 && b.r + b.b + b.n > 0) flags |= FLAG_WHITE_KING_SAFETY;
    if (w.q > 0 && w.r + w.b + w.n > 0) flags |= FLAG_BLACK_KING_SAFETY;
    return flags;
}

// What one side has beyond the other, kind by kind.
Counts excess(const Counts& a, const Counts& b) {
    auto over = [](int x, int y) { return x > y ? x - y : 0; };
    return {over(a.p, b.p), over(a.n, b.n), over(a.b, b.b), over(a.r, b.r), over(a.q, b.q)};
}

// A lone heavy piece (and pawn) against minors and pawns: the side with the heavy piece gets
// the base weight, and the other weight for each pair of heavy pieces both sides keep.
struct ImbalanceRule {
    Counts heavy;
    Counts minors[3];
    int minorCount;
    Weight base, perHeavyPair;
};

constexpr Counts LONE_ROOK{0, 0, 0, 1, 0}, ROOK_AND_PAWN{1, 0, 0, 1, 0}, LONE_QUEEN{0, 0, 0, 0, 1};
// clang-format off
constexpr ImbalanceRule imbalanceRules[] = {
    {LONE_ROOK, {{2, 0, 1, 0, 0}, {2, 1, 0, 0, 0}}, 2, W_ROOK_VS_MINOR_PAWNS,
     W_ROOK_VS_MINOR_PAWNS_HEAVY},
    {ROOK_AND_PAWN, {{0, 2, 0, 0, 0}, {0, 1, 1, 0, 0}, {0, 0, 2, 0, 0}}, 3, W_ROOK_PAWN_VS_MINORS,
     W_ROOK_PAWN_VS_MINORS_HEAVY},
    {LONE_QUEEN, {{2, 1, 0, 1, 0}, {2, 0, 1, 1, 0}}, 2, W_QUEEN_VS_ROOK_MINOR_PAWNS,
     W_QUEEN_VS_ROOK_MINOR_PAWNS_HEAVY},
};
// clang-format on

bool oneOf(const Counts& x, const ImbalanceRule& rule) {
    for (int i = 0; i < rule.minorCount; ++i)
        if (x == rule.minors[i]) return true;
    return false;
}

template <typename Trace>
int imbalance(const Counts& w, const Counts& b, Trace& trace) {
    int heavyPairs = std::min(w.q, b.q) + std::min(w.r, b.r);
    Counts ew = excess(w, b), eb = excess(b, w);
    for (const ImbalanceRule& rule : imbalanceRules) {
        int sign = ew == rule.heavy && oneOf(eb, rule)   ? 1
                   : eb == rule.heavy && oneOf(ew, rule) ? -1
                                                         : 0;
        if (!sign) continue;
        Score s;
        addWeight(s, trace, WHITE, rule.base, sign);
        addWeight(s, trace, WHITE, rule.perHeavyPair, sign * heavyPairs);
        return s.opening;
    }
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

// A table entry's score: the balance, unless the combination is a draw.
template <typename Trace>
int tableScore(const Counts& w, const Counts& b, Trace& trace) {
    int score = baseScore(w, b, trace) + imbalance(w, b, trace);
    if (!isDrawnCombination(w, b)) return score;
    traceNonlinear(trace, PART_MATERIAL_DRAW, WHITE, Score{-score, -score});
    return 0;
}

void fillEntry(const Counts& w, const Counts& b) {
    NoTrace none;
    int score = tableScore(w, b, none);
    int flags = phaseAndSafety(w, b);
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
    NoTrace none;
    return {baseScore(w, b, none), phaseAndSafety(w, b)};
}

// Counts what the driver reads: the table entry of the signatures (which stand for the counts
// they encode), or the direct count beyond the tables.
void traceMaterial(const Position& pos, EvalTrace& trace) {
    int wi = pos.materialIndex[WHITE], bi = pos.materialIndex[BLACK];
    if (wi < MATERIAL_SIZE && bi < MATERIAL_SIZE)
        tableScore(countsOfSignature(wi), countsOfSignature(bi), trace);
    else
        baseScore(countsOf(pos, WHITE), countsOf(pos, BLACK), trace);
}
