#include "search/strength.h"

#include <algorithm>
#include <cmath>

#include "board/movelist.h"

namespace {

// Calibrated levels; those between take the nodes on a log scale and the rest linearly. Each
// anchor sits where its settings measured in matches, so the steps between labels are even.
// Below the strongest levels the choice widens and loosens as the nodes fall, so that the
// mistakes of a weaker level are both more frequent and larger.
// clang-format off
constexpr StrengthLevel ANCHORS[] = {
    {600, 70, 7, 175, 775},
    {800, 498, 6, 118, 548},
    {1000, 1332, 5, 90, 435},
    {1200, 2213, 4, 77, 379},
    {1400, 3800, 4, 66, 328},
    {1600, 20100, 4, 40, 206},
    {1800, 35000, 4, 32, 165},
    {2000, 250000, 1, 1, 0},
};
// clang-format on

// Mate scores keep their order but count as a bounded gain: a line that mates later is a
// small loss against one that mates sooner, a line that misses the mate a large one.
constexpr int MATE_VALUE = 2000;
constexpr int MATE_STEP = 10;

int boundedValue(int v) {
    if (v >= MATE_BOUND) return MATE_VALUE + MATE_STEP * (v - MATE_BOUND);
    if (v <= -MATE_BOUND) return -MATE_VALUE - MATE_STEP * (-v - MATE_BOUND);
    return v;
}

uint64_t mix(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Share of the allotment a limited level takes before it answers, in percent.
constexpr int64_t ANSWER_SHARE = 60;
constexpr int64_t DEADLINE_ALLOTMENTS = 2;

}  // namespace

StrengthLevel strengthLevel(int32_t elo) {
    constexpr int count = int(sizeof ANCHORS / sizeof ANCHORS[0]);
    elo = std::clamp(elo, ANCHORS[0].elo, ANCHORS[count - 1].elo);
    int k = 0;
    while (k + 2 < count && elo > ANCHORS[k + 1].elo) ++k;
    const StrengthLevel& a = ANCHORS[k];
    const StrengthLevel& b = ANCHORS[k + 1];
    double t = double(elo - a.elo) / double(b.elo - a.elo);
    auto lerp = [t](int32_t x, int32_t y) { return int32_t(std::lround(x + t * (y - x))); };
    StrengthLevel level;
    level.elo = elo;
    level.nodes = int64_t(std::llround(std::exp(
        std::log(double(a.nodes)) + t * (std::log(double(b.nodes)) - std::log(double(a.nodes))))));
    level.lines = lerp(a.lines, b.lines);
    level.spread = lerp(a.spread, b.spread);
    level.maxLoss = lerp(a.maxLoss, b.maxLoss);
    return level;
}

uint64_t strengthMoveSeed(uint64_t gameSeed, uint64_t positionKey) {
    return mix(mix(gameSeed) ^ positionKey);
}

uint64_t strengthNewGameSeed(int64_t now) {
    static uint64_t counter = 0;
    return mix(uint64_t(now) ^ mix(++counter)) & 0x7fffffff;
}

int64_t strengthMoveNodes(const StrengthLevel& level, uint64_t seed) {
    double u = double(mix(seed ^ 0x2545f4914f6cdd1dULL) >> 11) * 0x1.0p-53;
    return std::max<int64_t>(1, std::llround(double(level.nodes) * std::exp2(u - 0.5)));
}

int strengthChoose(const StrengthLevel& level, const int32_t* values, int count, uint64_t seed) {
    count = std::min(count, int(level.lines));
    if (count <= 1) return 0;
    const int best = boundedValue(values[0]);
    const double spread = std::max(1, int(level.spread));
    double weight[MAX_MOVES];
    double total = 0;
    int candidates = 0;
    // The values come best first: the first line past the largest loss ends the candidates.
    for (; candidates < count; ++candidates) {
        int loss = best - boundedValue(values[candidates]);
        if (loss > level.maxLoss) break;
        weight[candidates] = std::exp(-loss / spread);
        total += weight[candidates];
    }
    double r = double(mix(seed) >> 11) * 0x1.0p-53 * total;
    for (int k = 0; k < candidates; ++k) {
        if (r < weight[k]) return k;
        r -= weight[k];
    }
    return candidates - 1;
}

int64_t strengthAnswerTime(int64_t startTime, int64_t allotted) {
    return startTime + allotted * ANSWER_SHARE / 100;
}

int64_t strengthDeadline(int64_t startTime, int64_t allotted, int64_t hardStop) {
    return std::min(hardStop, startTime + DEADLINE_ALLOTMENTS * allotted);
}
