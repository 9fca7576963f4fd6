import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const driver = join(here, '..', 'stress.mjs');
const fake = join(here, 'fixtures', 'fake-engine.mjs');
const dir = mkdtempSync(join(tmpdir(), 'stress-test-'));

async function stress(args) {
    try {
        const { stdout } = await promisify(execFile)('node', [driver, ...args], { timeout: 120000 });
        return { status: 0, stdout };
    } catch (err) {
        if (err.code === undefined || typeof err.code !== 'number') throw err;
        return { status: err.code, stdout: err.stdout };
    }
}

// Replays a session script (lines at ms offsets) against the fake engine with one fault.
async function replay(name, fault, script, extra = []) {
    const file = join(dir, `${name}.txt`);
    writeFileSync(file, script.map(([ms, line]) => `+${ms} > ${line}`).join('\n') + '\n');
    const engine = `node ${fake}${fault ? ` --fault ${fault}` : ''}`;
    return stress(['--engine', engine, '--replay', file, '--transcripts', dir, ...extra]);
}

const LONG_GAME = Array(120).fill(['g1f3', 'g8f6', 'f3g1', 'f6g8']).flat(); // 480 plies, 2400 characters
const OPEN = [[0, 'uci'], [5, 'isready']];
// The fake engine is a script, and the machines running the tests are shared: where no
// lateness is expected, time limits are relaxed.
const SLOW_MACHINE = ['--time-scale', '20'];

test('a session that keeps every rule raises no fault', async () => {
    const { status, stdout } = await replay('clean', null, [
        ...OPEN,
        [10, 'position startpos moves e2e4'],
        [20, 'go wtime 0 btime 1000'],
        [30, 'go nodes 1'],
        [40, 'go infinite'],
        [60, 'isready'],
        [80, 'stop'],
        [90, 'go ponder wtime 5000 btime 5000'],
        [120, 'ponderhit'],
        [130, 'go ponder'],
        [150, 'stop'],
        [160, 'position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1'],
        [170, 'go infinite'],
        [180, `position startpos moves ${[...LONG_GAME, ...LONG_GAME].join(' ')} e2e4`],
        [190, 'go depth 3 searchmoves e7e5 d7d5'],
        [200, 'setoption name MultiPV value 3'],
        [210, 'go depth 2'],
        [220, 'setoption name SyzygyPath value tables'],
        [230, 'position fen 8/8/8/8/8/8/8/Kk6 w - - 0 1 moves a1a2'],
        [240, 'isready'],
        [250, 'go depth 2'],
        [260, 'position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1'],
        [270, 'go infinite'],
        [280, 'stop'],
        [290, 'position startpos moves e2e4 e7e5'],
        [300, 'go depth 2'],
        [310, 'quit'],
    ], SLOW_MACHINE);
    assert.match(stdout, /1 sessions, 28 commands \(11 searches\).*0 faults/);
    assert.equal(status, 0, stdout);
});

test('each broken rule is reported with its session', async () => {
    const cases = [
        ['zero-clock', [[10, 'go wtime 0 btime 5000 winc 100 binc 100']], /no bestmove within 250 ms \(the go allows 0 ms\)/],
        ['nodes-null', [[10, 'go nodes 1']], /go nodes 1: bestmove 0000 with 20 legal moves/],
        ['cut-lines', [[10, `position startpos moves ${[...LONG_GAME, ...LONG_GAME].join(' ')} e2e4`], [20, 'go depth 1']],
            /go depth 1: illegal bestmove/],
        ['illegal', [[10, 'go depth 2']], /illegal bestmove a1a1 in position startpos/],
        ['double-bestmove', [[10, 'go depth 2']], /bestmove without a go/],
        ['slow-stop', [[10, 'go infinite'], [50, 'stop']], /stop: no bestmove within 100 ms/],
        ['slow-ready', [[10, 'isready'], [1300, 'isready']], /isready: no readyok within 1000 ms/],
        ['early-infinite', [[10, 'go infinite'], [200, 'stop']], /bestmove before stop or ponderhit/],
        ['crash', [[10, 'go depth 1']], /left without quit \(exit status 3\)/],
        ['exit-on-garbage', [[10, 'hello there']], /left without quit \(exit status 0\)/],
        ['stderr', [[10, 'go depth 1']], /standard error: ==4242==ERROR: AddressSanitizer/],
        ['bad-score', [[10, 'go depth 2']], /info line not well formed, score cp without a number/],
        ['illegal-pv', [[10, 'go depth 2']], /go depth 2: pv move 3, \S+, is not legal in position startpos/],
        ['depth-down', [[10, 'go depth 2']], /go depth 2: pv depth went down from 2/],
        ['multipv-gap', [[10, 'setoption name MultiPV value 3'], [20, 'go depth 2']], /multipv 3 after multipv 1/],
        ['other-move', [[10, 'go depth 2']], /go depth 2: bestmove \S+, but the last pv began/],
        ['silent-refusal', [[10, 'position fen 8/8/8/8/8/8/8/K7 w - - 0 1'], [20, 'isready']],
            /refused \(0 black kings\) without an info string/],
        ['keeps-refused', [[10, 'position fen 4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1'], [20, 'go depth 1']],
            /go depth 1: bestmove \S+ after the refused position fen 4k3.* \(the side not to move in check\)/],
        ['searches-refused', [[10, 'position fen 8/8/8/8/8/8/8/8 w - - 0 1'], [20, 'go depth 1']],
            /go depth 1: searches the refused position fen 8\/8/],
        ['early-null', [[10, 'position fen 8/8/8/8/8/8/8/8 w - - 0 1'], [20, 'go infinite'], [200, 'stop']],
            /go infinite: bestmove before stop or ponderhit after the refused/],
    ];
    for (const [fault, lines, expected] of cases) {
        const { status, stdout } = await replay(fault, fault, [...OPEN, ...lines, [400, 'quit']]);
        assert.equal(status, 1, `${fault}: ${stdout}`);
        assert.match(stdout, expected, fault);
        assert.match(stdout, /transcript: .*\n {2}again: node bench\/stress\.mjs .*--replay/, fault);
    }
});

test('random sessions against an engine that keeps the rules raise no fault', async () => {
    const { status, stdout } = await stress(['--engine', `node ${fake}`, '--sessions', '2', '--seed', '5', '--transcripts', dir, ...SLOW_MACHINE]);
    assert.equal(status, 0, stdout);
    assert.match(stdout, /2 sessions, \d+ commands .*0 faults/);
});

test('an engine that lives for many games meets what a fresh one never does', async () => {
    // From the 31st search of one process on, the fake engine answers a move that is no move.
    const { status, stdout } = await stress(['--engine', `node ${fake} --fault illegal --after 30`, '--sessions', '2', '--seed', '13',
        '--transcripts', dir, '--verbose', ...SLOW_MACHINE]);
    assert.equal(status, 1, stdout);
    assert.match(stdout, /session 0: \d+ commands, \d+ searches, 0 faults/);
    assert.match(stdout, /session 1: .*games in one process/);
    assert.match(stdout, /FAULT session 1 .*illegal bestmove a1a1/);
});
