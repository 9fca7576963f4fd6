import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const runner = join(here, '..', 'match.mjs');
const fake = join(here, 'fixtures', 'fake-engine.mjs');
const dir = mkdtempSync(join(tmpdir(), 'match-test-'));

async function match(args) {
    try {
        const { stdout } = await promisify(execFile)('node', [runner, ...args], { timeout: 120000 });
        return { status: 0, stdout };
    } catch (err) {
        if (typeof err.code !== 'number') throw err;
        return { status: err.code, stdout: err.stdout + err.stderr };
    }
}

const engine = (extra = '') => `node ${fake} ${extra}`.trim();
const QUICK = ['--tc', '10+0.1', '--max-plies', '40', '--quiet'];

test('a match in pairs: every game in the PGN and the report, statistics of the pairs', async () => {
    const pgn = join(dir, 'games.pgn');
    const report = join(dir, 'games.jsonl');
    const { status, stdout } = await match(['--engine1', engine('--name A'), '--engine2', engine('--name B --seed 2'),
        '--games', '6', '--concurrency', '2', '--pgn', pgn, '--report', report, ...QUICK]);
    assert.equal(status, 0, stdout);
    assert.match(stdout, /^6 games in/m);
    assert.match(stdout, /^A vs B: wins \d+, draws \d+, losses \d+; score/m);
    assert.match(stdout, /^Elo difference: [+-](inf|[\d.]+)( ± [\d.]+)? \(95 % interval .* over 3 game pairs\)/m);
    assert.match(stdout, /^pentanomial .*: (\d+ ){4}\d+$/m);
    const records = readFileSync(report, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(records.length, 6);
    // The two games of a pair start alike with the colours swapped.
    for (const pair of [1, 2, 3]) {
        const [g1, g2] = records.filter((r) => r.start === pair).sort((a, b) => a.game - b.game);
        assert.deepEqual(g1.opening, g2.opening);
        assert.equal(g1.opening.length, 8);
        assert.deepEqual([g1.white, g2.white], ['A', 'B']);
        for (const g of [g1, g2]) {
            assert.equal(g.moves.length, g.plies);
            assert.deepEqual(g.moves.slice(0, 8), g.opening);
            assert.ok(g.times.length >= g.plies - 9 && g.times.length <= g.plies - 8, JSON.stringify(g));
            // The last exact score before each move, from the mover's side; none when none came.
            assert.equal(g.scores.length, g.times.length);
            for (const s of g.scores) {
                if (s === null) continue;
                assert.equal(s.depth, 2, JSON.stringify(s));
                assert.ok(s.mate === 3 || (s.cp > 0 && s.cp !== 999), JSON.stringify(s));
            }
        }
    }
    const scores = records.flatMap((r) => r.scores);
    assert.ok(scores.includes(null) && scores.some((s) => s?.cp) && scores.some((s) => s?.mate), JSON.stringify(scores));
    const games = readFileSync(pgn, 'utf8').split('[Event ').slice(1);
    assert.equal(games.length, 6);
    for (const g of games) {
        const plies = Number(/\[PlyCount "(\d+)"\]/.exec(g)[1]);
        assert.ok(plies >= 8 && plies <= 40, g);
        assert.match(g, /\n\n1\. \S+ \S+ 2\./);
    }
});

test('an engine that breaks the rules loses, and the match says so in its exit status', async () => {
    const cases = [
        ['illegal', /illegal moves 2, crashes 0/, /illegal move/, []],
        ['crash', /crashes 2,/, /crash/, []],
        ['slow', /losses on time 2,/, /loss on time/, ['--tc', '1+0.1']],
    ];
    for (const [fault, counts, reason, tc] of cases) {
        const report = join(dir, `${fault}.jsonl`);
        const { status, stdout } = await match(['--engine1', engine('--name good'), '--engine2', engine(`--name bad --fault ${fault} --after 3`),
            '--games', '2', '--report', report, ...QUICK, ...tc]);
        assert.equal(status, 1, `${fault}: ${stdout}`);
        assert.match(stdout, counts, fault);
        assert.match(stdout, /good vs bad: wins 2, draws 0, losses 0/, fault);
        for (const r of readFileSync(report, 'utf8').trim().split('\n').map((l) => JSON.parse(l))) {
            assert.match(r.reason, reason, fault);
            assert.equal(r.score1, 1, fault);
        }
    }
});

test('the SPRT stops a one-sided match early', async () => {
    const { status, stdout } = await match(['--engine1', engine('--name good'), '--engine2', engine('--name bad --fault illegal'),
        '--games', '200', '--sprt', '0', '50', '0.05', '0.05', ...QUICK]);
    assert.equal(status, 1, stdout);
    const games = Number(/^(\d+) games in/m.exec(stdout)[1]);
    assert.ok(games < 200, stdout);
    assert.match(stdout, /SPRT .*: LLR [\d.]+ \(bounds -2\.94, 2\.94\): H1 accepted/);
});

test('start positions from a file, once each, with an adjudicator and a per-start report', async () => {
    const openings = join(dir, 'starts.epd');
    const kiwipete = 'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1';
    writeFileSync(openings, `# a FEN and an EPD line\n${kiwipete}\nrnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - bm e5; id "1. e4";\n`);
    const adjudicator = join(dir, 'adjudicate.mjs');
    writeFileSync(adjudicator, "export default ({ plies }) => (plies >= 6 ? { result: '1/2-1/2', reason: 'test adjudication' } : null);\n");
    const report = join(dir, 'starts.jsonl');
    const { status, stdout } = await match(['--engine1', engine('--name A'), '--engine2', engine('--name B'),
        '--openings', openings, '--no-swap', '--games', '2', '--adjudicate', adjudicator, '--report', report, ...QUICK]);
    assert.equal(status, 0, stdout);
    const records = readFileSync(report, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.deepEqual(records.map((r) => [r.start, r.fen, r.white, r.reason, r.plies]), [
        [1, kiwipete, 'A', 'test adjudication', 6],
        [2, 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1', 'B', 'test adjudication', 6],
    ]);
    assert.match(stdout, /over 2 games\)/);
});

test('usage errors and an option the engine lacks exit with status 2', async () => {
    for (const args of [['--engine1', engine(), '--tc', 'ten'], ['--engine1', engine(), '--bogus'],
        ['--engine1', engine(), '--option1', 'Nonsense=1', ...QUICK]]) {
        const { status, stdout } = await match(args);
        assert.equal(status, 2, `${args.join(' ')}: ${stdout}`);
    }
});
