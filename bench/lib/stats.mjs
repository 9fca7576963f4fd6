// Match statistics: Elo from a score, its 95 % interval, game pairs (pentanomial) and the SPRT.
// Scores are engine 1's: 1 a win, 0.5 a draw, 0 a loss.

// A perfect score (or an interval reaching one) has no finite Elo: it is given as Infinity.
export function eloFromScore(p) {
    if (p >= 1) return Infinity;
    if (p <= 0) return -Infinity;
    return -400 * Math.log10(1 / p - 1);
}

export function scoreFromElo(elo) {
    return 1 / (1 + 10 ** (-elo / 400));
}

function meanAndVariance(xs) {
    const n = xs.length;
    const mean = xs.reduce((a, b) => a + b, 0) / n;
    const variance = xs.reduce((a, x) => a + (x - mean) ** 2, 0) / n;
    return { n, mean, variance };
}

// The units the interval is taken over: game pairs (each pair's mean score) when the games
// came in pairs, otherwise single games. Pairs hold the opening's bias out of the spread.
function units(games, pairs) {
    return pairs.length ? pairs.map(([a, b]) => (a + b) / 2) : games;
}

// { elo, low, high } with the 95 % interval, or null without games.
export function eloInterval(games, pairs = []) {
    const xs = units(games, pairs);
    if (xs.length === 0) return null;
    const { n, mean, variance } = meanAndVariance(xs);
    const half = 1.959964 * Math.sqrt(variance / n);
    return { elo: eloFromScore(mean), low: eloFromScore(mean - half), high: eloFromScore(mean + half), score: mean };
}

// Counts of pairs scoring 0, 0.5, 1, 1.5 and 2 points.
export function pentanomial(pairs) {
    const counts = [0, 0, 0, 0, 0];
    for (const [a, b] of pairs) counts[Math.round((a + b) * 2)]++;
    return counts;
}

export function sprtBounds(alpha, beta) {
    return { lower: Math.log(beta / (1 - alpha)), upper: Math.log((1 - beta) / alpha) };
}

// Log-likelihood ratio of H1 (elo1) against H0 (elo0), logistic Elo, for the observed pairs (or
// games when unpaired), by the generalised SPRT's normal approximation. Each possible outcome
// starts with half an observation: without it, the variance of the first few pairs is far too
// small and the test stops early on noise (a quarter of the runs at elo1 accepted H0).
export function sprtLlr(games, pairs, elo0, elo1) {
    const xs = units(games, pairs);
    if (xs.length === 0) return 0;
    const values = pairs.length ? [0, 0.25, 0.5, 0.75, 1] : [0, 0.5, 1];
    const weight = new Map(values.map((v) => [v, 0.5]));
    for (const x of xs) weight.set(x, weight.get(x) + 1);
    const total = [...weight.values()].reduce((a, b) => a + b, 0);
    let mean = 0;
    for (const [v, w] of weight) mean += (v * w) / total;
    let variance = 0;
    for (const [v, w] of weight) variance += ((v - mean) ** 2 * w) / total;
    const s0 = scoreFromElo(elo0);
    const s1 = scoreFromElo(elo1);
    return (xs.length * (s1 - s0) * (2 * mean - s0 - s1)) / (2 * variance);
}

// 'H1' (accept elo1), 'H0' (accept elo0) or null (go on).
export function sprtDecision(llr, alpha, beta) {
    const { lower, upper } = sprtBounds(alpha, beta);
    if (llr >= upper) return 'H1';
    if (llr <= lower) return 'H0';
    return null;
}
