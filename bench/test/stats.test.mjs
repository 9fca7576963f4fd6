import assert from 'node:assert/strict';
import { test } from 'node:test';
import { makeRng } from '../lib/rules.mjs';
import { eloFromScore, eloInterval, pentanomial, scoreFromElo, sprtDecision, sprtLlr } from '../lib/stats.mjs';

test('Elo of a score', () => {
    assert.equal(eloFromScore(1), Infinity);
    assert.equal(eloFromScore(0), -Infinity);
    for (const [score, elo] of [[0.5, 0], [0.75, 190.85], [0.25, -190.85], [0.9, 381.7]]) {
        assert.ok(Math.abs(eloFromScore(score) - elo) < 0.01, `${score}`);
        assert.ok(Math.abs(scoreFromElo(elo) - score) < 1e-4, `${elo}`);
    }
});

test('pairs take the opening out of the interval', () => {
    // Every opening wins for white: one win and one loss a pair.
    const pairs = Array(20).fill([1, 0]);
    const games = pairs.flat();
    const paired = eloInterval(games, pairs);
    const single = eloInterval(games);
    assert.ok(Math.abs(paired.elo) < 1e-9);
    assert.ok(paired.high - paired.low < 1e-6);
    assert.ok(single.high - single.low > 200);
    assert.deepEqual(pentanomial([[1, 0], [1, 1], [0.5, 0], [0.5, 0.5], [0, 0], [1, 0.5]]), [1, 1, 2, 1, 1]);
    const mixed = eloInterval([], [[1, 1], [1, 0.5], [0.5, 0.5], [0, 0.5]]);
    assert.ok(Math.abs(mixed.elo - 88.74) < 0.01 && Math.abs(mixed.low + 106.7) < 0.1 && Math.abs(mixed.high - 379.6) < 0.1);
});

// Runs SPRTs on simulated pairs of a true Elo; returns how many accepted H1 and H0.
function simulate(trueElo, runs, seed) {
    const rng = makeRng(seed);
    const drawRate = 0.4;
    const p = scoreFromElo(trueElo);
    const game = () => {
        if (rng() < drawRate) return 0.5;
        return rng() < (p - drawRate / 2) / (1 - drawRate) ? 1 : 0;
    };
    const tally = { H1: 0, H0: 0 };
    for (let r = 0; r < runs; r++) {
        const pairs = [];
        for (let n = 0; n < 20000; n++) {
            pairs.push([game(), game()]);
            const decision = sprtDecision(sprtLlr(pairs.flat(), pairs, 0, 20), 0.05, 0.05);
            if (decision) {
                tally[decision]++;
                break;
            }
        }
    }
    return tally;
}

test('the SPRT accepts the hypothesis that holds, at about the error rates asked for', () => {
    const better = simulate(20, 20, 1);
    const equal = simulate(0, 20, 2);
    assert.ok(better.H1 >= 17, JSON.stringify(better));
    assert.ok(equal.H0 >= 17, JSON.stringify(equal));
});
