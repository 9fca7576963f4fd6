#include "eval/winrate.h"

#include <algorithm>
#include <cmath>

#include "board/types.h"

namespace {
// Fitted by bench/fit_winrate.py to 2502 self-play games at 2 s + 0.02 s a game (625 more
// kept out to score it): a(x) = A[0] + A[1] x + A[2] x^2 + A[3] x^3 and the same for b, with x
// the material clamped to the range the games cover, divided by 58.
constexpr double A[4] = {446.6214, -1301.7726, 1475.0349, -530.1931};
constexpr double B[4] = {121.8412, -208.4953, 226.3030, -52.3105};
constexpr int MATERIAL_MIN = 4, MATERIAL_MAX = 78;

double cubic(const double (&c)[4], double x) { return ((c[3] * x + c[2]) * x + c[1]) * x + c[0]; }

int perMille(double p) { return int(std::lround(1000.0 * p)); }
}  // namespace

int materialCount(const Position& pos) {
    return popcount(pos.pawns) + 3 * popcount(pos.knights | pos.bishops) + 5 * popcount(pos.rooks) +
           9 * popcount(pos.queens);
}

WinRate winRateOfScore(int cp, int material) {
    const double x = std::clamp(material, MATERIAL_MIN, MATERIAL_MAX) / 58.0;
    const double a = cubic(A, x), b = cubic(B, x);
    const int win = perMille(1.0 / (1.0 + std::exp(-(cp - a) / b)));
    const int loss = perMille(1.0 / (1.0 + std::exp(-(-cp - a) / b)));
    // The two tails never overlap for a middle above zero; the draw share takes the rest.
    const int tails = std::min(win + loss, 1000);
    return {std::min(win, tails), 1000 - tails, tails - std::min(win, tails)};
}

WinRate winRateOfMate(int moves) { return moves > 0 ? WinRate{1000, 0, 0} : WinRate{0, 0, 1000}; }
