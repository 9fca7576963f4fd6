#!/usr/bin/env node
// Match runner: games between two UCI engines, refereed by the rules library, with Elo, game
// pairs and an optional SPRT. `node bench/match.mjs --help` lists the flags.
import { appendFileSync, readFileSync, writeFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { UsageError, intFlag, numberFlag, optionPair, parseFlags } from './lib/args.mjs';
import { Game, START_FEN, chess960Fen, makeRng, positionFromFen, randomGame } from './lib/rules.mjs';
import { eloInterval, pentanomial, sprtBounds, sprtDecision, sprtLlr } from './lib/stats.mjs';
import { Engine, EngineExited, now } from './lib/uci.mjs';

const USAGE = `usage: node bench/match.mjs --engine1 CMD [--engine2 CMD] [flags]

Engines (a command with its arguments; a lone .exe runs under wine):
  --engine1 CMD, --engine2 CMD   engine 2 defaults to engine 1
  --name1 NAME, --name2 NAME     names in the output and the PGN (default: the engine's id)
  --option1 NAME=VALUE           option for engine 1 (repeatable); --option2 for engine 2,
  --option NAME=VALUE            --option for both. Threads=1 and Ponder=false unless set.
Time (one of):
  --tc BASE+INC                  clock in seconds, e.g. 10+0.1 (default)
  --movetime MS | --nodes N | --depth D
  --time-margin MS               lateness forgiven before a loss on time (default 0 with a
                                 clock, 100 with --movetime)
Games:
  --games N                      default 100; played in pairs, colours swapped on one start
  --concurrency K                games at a time (default 1)
  --openings FILE                start positions, one FEN or EPD line each, taken in order
  --random-plies N               otherwise N random plies from the start (default 8, 0 in 960)
  --seed S                       seed of the random openings and arrays (default 1)
  --chess960                     Chess960 start arrays (UCI_Chess960 set on both engines)
  --no-swap                      play each start once, engine 1 on the side to move
  --max-plies N                  adjudicate a draw after N plies (default 400)
  --hang-seconds S               a move limited by nodes or depth that takes longer is a stall
                                 (default 60)
  --adjudicate FILE.mjs          a module whose default function({ game, plies, chess960 })
                                 may return { result, reason } to end a game
Output:
  --pgn FILE                     every game, in PGN
  --report FILE                  one JSON line per game: start, result, reason, plies, the
                                 moves, the milliseconds each move after the opening took and
                                 the last score before it
  --sprt ELO0 ELO1 ALPHA BETA    stop once the SPRT (logistic Elo) decides
  --quiet                        no line per game

Exit status: 0 when every game ended by the rules or the ply limit, 1 when a game ended by a
loss on time, an illegal move, a crash or a stall, 2 on a usage or engine start-up error.`;

const FLAGS = {
    help: { values: 0 },
    engine1: {}, engine2: {}, name1: {}, name2: {},
    option: { repeat: true }, option1: { repeat: true }, option2: { repeat: true },
    tc: {}, movetime: {}, nodes: {}, depth: {}, 'time-margin': {},
    games: { default: '100' }, concurrency: { default: '1' }, openings: {}, 'random-plies': {},
    seed: { default: '1' }, chess960: { values: 0 }, 'no-swap': { values: 0 },
    'max-plies': { default: '400' }, adjudicate: {},
    pgn: {}, report: {}, sprt: { values: 4 }, quiet: { values: 0 },
    'hang-seconds': { default: '60' },
};

// The limits of one search: { kind, base, inc } in ms for a clock, or { kind, value }.
function timeControl(flags) {
    const given = ['tc', 'movetime', 'nodes', 'depth'].filter((k) => flags[k] !== undefined);
    if (given.length > 1) throw new UsageError(`give one of --tc, --movetime, --nodes, --depth, not ${given.join(' and ')}`);
    const kind = given[0] ?? 'tc';
    if (kind === 'tc') {
        const m = /^(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(flags.tc ?? '10+0.1');
        if (!m) throw new UsageError(`--tc takes BASE+INC in seconds, e.g. 10+0.1, not "${flags.tc}"`);
        return { kind, base: Math.round(Number(m[1]) * 1000), inc: Math.round(Number(m[2] ?? 0) * 1000), text: flags.tc ?? '10+0.1' };
    }
    return { kind, value: intFlag(flags[kind], kind, { min: 1 }) };
}

// FEN of an EPD or FEN line: the four position fields, the counters when they follow.
export function fenOfLine(line) {
    const fields = line.split(';')[0].trim().split(/\s+/);
    if (fields.length < 4) return null;
    const counters = /^\d+$/.test(fields[4] ?? '') && /^\d+$/.test(fields[5] ?? '') ? fields.slice(4, 6) : ['0', '1'];
    return [...fields.slice(0, 4), ...counters].join(' ');
}

// The start of every game pair: { fen, moves }.
function startPositions(flags, count, rng) {
    const chess960 = flags.chess960;
    if (flags.openings) {
        const fens = readFileSync(flags.openings, 'utf8')
            .split('\n')
            .filter((l) => l.trim() && !l.trim().startsWith('#'))
            .map(fenOfLine);
        fens.forEach((fen, i) => {
            if (!fen) throw new UsageError(`${flags.openings}: position ${i + 1} is not a FEN`);
            let game;
            try {
                game = new Game(fen, { chess960 });
            } catch (err) {
                throw new UsageError(`${flags.openings}: ${err.message}`);
            }
            if (game.outcome()) throw new UsageError(`${flags.openings}: "${fen}" is already over`);
        });
        if (fens.length === 0) throw new UsageError(`${flags.openings}: no positions`);
        return Array.from({ length: count }, (_, i) => ({ fen: fens[i % fens.length], moves: [] }));
    }
    const plies = intFlag(flags['random-plies'] ?? (chess960 ? '0' : '8'), 'random-plies', { min: 0 });
    return Array.from({ length: count }, () => {
        for (;;) {
            const fen = chess960 ? chess960Fen(rng.int(960)) : START_FEN;
            const game = randomGame(rng, plies, { fen, chess960 });
            if (game.moves.length === plies && !game.outcome()) return { fen, moves: game.moves };
        }
    });
}

function describeTime(tc) {
    if (tc.kind === 'tc') return `${tc.base / 1000}+${tc.inc / 1000} s`;
    return `${tc.kind} ${tc.value}`;
}

// The last score an engine gave before its move, from the mover's side: { depth, cp } or
// { depth, mate }, null when it printed none.
export function lastScore(lines) {
    for (let i = lines.length - 1; i >= 0; i--) {
        const m = /^info .*?\bscore (cp|mate) (-?\d+)\b(?! (lower|upper)bound)/.exec(lines[i]);
        if (!m) continue;
        const depth = /\bdepth (\d+)/.exec(lines[i]);
        return { depth: depth ? Number(depth[1]) : null, [m[1]]: Number(m[2]) };
    }
    return null;
}

class Match {
    constructor(flags) {
        this.flags = flags;
        this.tc = timeControl(flags);
        this.margin = intFlag(flags['time-margin'] ?? (this.tc.kind === 'movetime' ? '100' : '0'), 'time-margin', { min: 0 });
        this.hangMs = intFlag(flags['hang-seconds'], 'hang-seconds', { min: 1 }) * 1000;
        this.maxPlies = intFlag(flags['max-plies'], 'max-plies', { min: 1 });
        this.chess960 = flags.chess960;
        this.swap = !flags['no-swap'];
        const games = intFlag(flags.games, 'games', { min: 1 });
        this.units = this.swap ? Math.ceil(games / 2) : games;
        this.concurrency = intFlag(flags.concurrency, 'concurrency', { min: 1 });
        this.rng = makeRng(intFlag(flags.seed, 'seed'));
        this.starts = startPositions(flags, this.units, this.rng);
        const both = flags.option.map((o) => optionPair(o, 'option'));
        if (this.chess960) both.push(['UCI_Chess960', 'true']);
        this.engines = [1, 2].map((i) => ({
            command: flags[`engine${i}`] ?? flags.engine1,
            name: flags[`name${i}`],
            options: [...both, ...flags[`option${i}`].map((o) => optionPair(o, `option${i}`))],
        }));
        if (flags.sprt) {
            const [elo0, elo1, alpha, beta] = flags.sprt.map((v) => numberFlag(v, 'sprt'));
            if (!(alpha > 0 && alpha < 1 && beta > 0 && beta < 1 && elo1 !== elo0)) {
                throw new UsageError('--sprt takes ELO0 ELO1 ALPHA BETA with ELO0 != ELO1 and ALPHA, BETA between 0 and 1');
            }
            this.sprt = { elo0, elo1, alpha, beta };
        }
        this.results = [];
        this.pairs = [];
        this.faults = { 'loss on time': 0, 'illegal move': 0, crash: 0, stall: 0 };
        this.endings = new Map();
        this.leastClock = Infinity;
        this.longestMove = 0;
        this.stopped = null;
        if (flags.pgn) writeFileSync(flags.pgn, '');
        if (flags.report) writeFileSync(flags.report, '');
    }

    async loadAdjudicator() {
        if (!this.flags.adjudicate) return;
        const module = await import(pathToFileURL(resolve(this.flags.adjudicate)).href);
        if (typeof module.default !== 'function') throw new UsageError(`${this.flags.adjudicate} exports no default function`);
        this.adjudicator = module.default;
    }

    // A started engine with its options set, for one worker.
    async startEngine(i) {
        const setup = this.engines[i];
        const engine = new Engine(setup.command, { name: setup.name ?? `engine ${i + 1}` });
        const options = [...setup.options];
        const has = (name) => options.some(([n]) => n === name);
        await engine.handshake([]).catch(async (err) => {
            await engine.close(1000);
            throw err;
        });
        // One thread and no pondering unless asked: two games at a time must not compete.
        if (!has('Threads') && engine.options.has('Threads')) options.push(['Threads', '1']);
        if (!has('Ponder') && engine.options.has('Ponder')) options.push(['Ponder', 'false']);
        for (const [name, value] of options) {
            if (!engine.options.has(name)) {
                await engine.close(1000);
                throw new UsageError(`${setup.command} has no option "${name}"`);
            }
            engine.send(`setoption name ${name} value ${value}`);
        }
        await engine.ready();
        if (!setup.name) setup.name = engine.id ?? basename(setup.command.split(/\s+/).pop());
        return engine;
    }

    names() {
        const [a, b] = this.engines.map((e) => e.name);
        return a === b ? [`${a} (1)`, `${b} (2)`] : [a, b];
    }

    goCommand(clock) {
        const tc = this.tc;
        if (tc.kind !== 'tc') return `go ${tc.kind} ${tc.value}`;
        // A clock is sent as at least 1 ms: the runner measures play, the stress driver the edges.
        const ms = (c) => Math.max(1, Math.floor(c));
        return `go wtime ${ms(clock.white)} btime ${ms(clock.black)} winc ${tc.inc} binc ${tc.inc}`;
    }

    // Plays one game; engines[0] plays white. Returns the game record.
    async playGame(engines, start, white) {
        const game = new Game(start.fen, { chess960: this.chess960 });
        for (const m of start.moves) game.play(m);
        game.times = [];
        game.scores = [];
        const clock = { white: this.tc.base, black: this.tc.base };
        for (const e of engines) {
            e.send('ucinewgame');
            await e.ready();
        }
        const loss = (side, reason, detail) => ({
            result: side === 'white' ? '0-1' : '1-0',
            reason,
            detail,
            fault: reason,
        });
        for (;;) {
            const end = game.outcome();
            if (end) return { game, ...end };
            if (this.adjudicator) {
                const verdict = await this.adjudicator({ game, plies: game.moves.length, chess960: this.chess960 });
                if (verdict) return { game, result: verdict.result, reason: verdict.reason ?? 'adjudication', adjudicated: true };
            }
            if (game.moves.length >= this.maxPlies) return { game, result: '1/2-1/2', reason: 'ply limit', adjudicated: true };
            const side = game.turn;
            const engine = side === 'white' ? engines[0] : engines[1];
            engine.send(game.positionCommand());
            const sent = engine.send(this.goCommand(clock));
            const allowed =
                this.tc.kind === 'tc' ? clock[side] + this.margin
                : this.tc.kind === 'movetime' ? this.tc.value + this.margin
                : this.hangMs;
            let answer;
            try {
                answer = await engine.waitFor('bestmove', allowed + 1);
            } catch (err) {
                if (!(err instanceof EngineExited)) throw err;
                engine.dead = true;
                return { game, ...loss(side, 'crash', `${engine.name} ${engine.describeExit()}`) };
            }
            if (!answer.last) {
                // Flag fallen, or no answer at all: take the engine back to idle or replace it.
                engine.send('stop');
                const late = await engine.waitFor('bestmove', 2000).catch(() => ({ last: null }));
                if (!late.last) engine.dead = true;
                const what = this.tc.kind === 'tc' || this.tc.kind === 'movetime' ? 'loss on time' : 'stall';
                return { game, ...loss(side, what, `no move within ${Math.round(allowed)} ms`) };
            }
            const elapsed = answer.last.stamp - sent;
            game.times.push(Math.round(elapsed));
            game.scores.push(lastScore(answer.lines));
            this.longestMove = Math.max(this.longestMove, elapsed);
            if (this.tc.kind === 'tc') {
                clock[side] -= elapsed;
                this.leastClock = Math.min(this.leastClock, clock[side]);
                if (clock[side] < -this.margin) {
                    return { game, ...loss(side, 'loss on time', `${Math.round(-clock[side])} ms over`) };
                }
                clock[side] += this.tc.inc;
            } else if (this.tc.kind === 'movetime' && elapsed > this.tc.value + this.margin) {
                return { game, ...loss(side, 'loss on time', `move took ${Math.round(elapsed)} ms`) };
            }
            const move = answer.last.text.split(/\s+/)[1] ?? '';
            if (!game.play(move)) {
                return { game, ...loss(side, 'illegal move', `${engine.name} played "${move}" after ${game.positionCommand()}`) };
            }
        }
    }

    // One worker: its own two engines, reused from game to game, replaced after a crash.
    async worker(queue) {
        const engines = [null, null];
        try {
            await this.workerGames(queue, engines);
        } catch (err) {
            // An engine that cannot be (re)started ends the match; the other workers finish their game.
            this.error ??= err;
            this.stopped = 'error';
        } finally {
            for (const e of engines) if (e) await e.close(2000);
        }
    }

    async workerGames(queue, engines) {
        while (queue.length && !this.stopped) {
            const unit = queue.shift();
            const start = this.starts[unit];
            const colours = this.swap ? [0, 1] : [this.sideToMove(start) === 'white' ? 0 : 1];
            const scores = [];
            for (const whiteIndex of colours) {
                for (let i = 0; i < 2; i++) {
                    if (engines[i]?.dead) {
                        await engines[i].close(1000);
                        engines[i] = null;
                    }
                    engines[i] ??= await this.startEngine(i);
                }
                const number = this.swap ? unit * 2 + whiteIndex + 1 : unit + 1;
                const pair = whiteIndex === 0 ? [engines[0], engines[1]] : [engines[1], engines[0]];
                const record = await this.playGame(pair, start, whiteIndex);
                scores.push(this.finishGame(number, unit, start, whiteIndex, record));
            }
            if (this.swap) {
                this.pairs.push(scores);
                this.checkSprt();
            }
        }
    }

    sideToMove(start) {
        const game = new Game(start.fen);
        for (const m of start.moves) game.play(m);
        return game.turn;
    }

    // Books a finished game; returns engine 1's score.
    finishGame(number, unit, start, whiteIndex, record) {
        const [name1, name2] = this.names();
        const white = whiteIndex === 0 ? name1 : name2;
        const black = whiteIndex === 0 ? name2 : name1;
        const score = record.result === '1/2-1/2' ? 0.5 : (record.result === '1-0') === (whiteIndex === 0) ? 1 : 0;
        this.results.push(score);
        this.endings.set(record.reason, (this.endings.get(record.reason) ?? 0) + 1);
        if (record.fault) this.faults[record.fault]++;
        const plies = record.game.moves.length;
        if (!this.flags.quiet) {
            const detail = record.detail ? `  (${record.detail})` : '';
            console.log(`game ${String(number).padStart(3)}  ${white} - ${black}  ${record.result.padEnd(7)}  ${record.reason.padEnd(21)} ${String(plies).padStart(3)} plies${detail}`);
        }
        if (this.flags.report) {
            appendFileSync(this.flags.report, JSON.stringify({
                game: number, start: unit + 1, fen: start.fen, opening: start.moves, white, black,
                result: record.result, reason: record.reason, plies, score1: score,
                moves: record.game.moves, times: record.game.times, scores: record.game.scores,
            }) + '\n');
        }
        if (this.flags.pgn) appendFileSync(this.flags.pgn, this.pgn(number, white, black, record) + '\n');
        return score;
    }

    pgn(number, white, black, record) {
        const game = record.game;
        const date = new Date().toISOString().slice(0, 10).replace(/-/g, '.');
        const termination = record.fault === 'loss on time' ? 'time forfeit'
            : record.fault === 'illegal move' ? 'rules infraction'
            : record.fault ? 'abandoned'
            : record.adjudicated ? 'adjudication' : 'normal';
        const tags = [
            ['Event', 'Corvanth bench match'], ['Site', '?'], ['Date', date], ['Round', String(number)],
            ['White', white], ['Black', black], ['Result', record.result],
        ];
        if (this.chess960) tags.push(['Variant', 'Chess960']);
        if (this.chess960 || game.startFen !== START_FEN) tags.push(['SetUp', '1'], ['FEN', game.startFen]);
        if (this.tc.kind === 'tc') tags.push(['TimeControl', `${this.tc.base / 1000}+${this.tc.inc / 1000}`]);
        tags.push(['PlyCount', String(game.moves.length)], ['Termination', termination]);
        const start = positionFromFen(game.startFen);
        let moveNumber = start.fullmoves;
        let whiteToMove = start.turn === 'white';
        const words = [];
        game.sans.forEach((san, i) => {
            if (whiteToMove) words.push(`${moveNumber}.`);
            else if (i === 0) words.push(`${moveNumber}...`);
            words.push(san);
            if (!whiteToMove) moveNumber++;
            whiteToMove = !whiteToMove;
        });
        const comment = record.detail ? `${record.reason}: ${record.detail}` : record.reason;
        words.push(`{${comment.replace(/[{}]/g, '')}}`, record.result);
        const lines = [];
        let line = '';
        for (const w of words) {
            if (line && line.length + 1 + w.length > 79) {
                lines.push(line);
                line = w;
            } else line = line ? `${line} ${w}` : w;
        }
        lines.push(line);
        const quote = (v) => v.replace(/\\/g, '\\\\').replace(/"/g, '\\"');
        return `${tags.map(([k, v]) => `[${k} "${quote(v)}"]`).join('\n')}\n\n${lines.join('\n')}\n`;
    }

    checkSprt() {
        if (!this.sprt || this.stopped) return;
        const { elo0, elo1, alpha, beta } = this.sprt;
        const decision = sprtDecision(sprtLlr(this.results, this.pairs, elo0, elo1), alpha, beta);
        if (decision) this.stopped = decision;
    }

    async run() {
        await this.loadAdjudicator();
        const startText = this.flags.openings ? `starts from ${this.flags.openings}`
            : `${this.chess960 ? 'Chess960 arrays, ' : ''}openings of ${this.starts[0].moves.length} random plies, seed ${this.flags.seed}`;
        console.log(`match: ${this.units * (this.swap ? 2 : 1)} games${this.swap ? ' in pairs' : ''}, ${describeTime(this.tc)}, ${startText}, concurrency ${this.concurrency}`);
        const begun = now();
        const queue = Array.from({ length: this.units }, (_, i) => i);
        await Promise.all(Array.from({ length: Math.min(this.concurrency, this.units) }, () => this.worker(queue)));
        if (this.error) throw this.error;
        this.summary((now() - begun) / 1000);
        return Object.values(this.faults).some((n) => n > 0) ? 1 : 0;
    }

    summary(seconds) {
        const [name1, name2] = this.names();
        const n = this.results.length;
        const wins = this.results.filter((s) => s === 1).length;
        const losses = this.results.filter((s) => s === 0).length;
        const draws = n - wins - losses;
        console.log(`\n${n} games in ${seconds.toFixed(0)} s`);
        console.log(`${name1} vs ${name2}: wins ${wins}, draws ${draws}, losses ${losses}; score ${(100 * (wins + draws / 2) / n).toFixed(1)} %`);
        const elo = eloInterval(this.results, this.pairs);
        const sign = (x) => (Number.isFinite(x) ? (x >= 0 ? '+' : '') + x.toFixed(1) : x > 0 ? '+inf' : '-inf');
        const spread = Number.isFinite(elo.high - elo.low) ? ` ± ${((elo.high - elo.low) / 2).toFixed(1)}` : '';
        console.log(`Elo difference: ${sign(elo.elo)}${spread} (95 % interval ${sign(elo.low)} to ${sign(elo.high)}, over ${this.pairs.length ? `${this.pairs.length} game pair${this.pairs.length > 1 ? 's' : ''}` : `${n} game${n > 1 ? 's' : ''}`})`);
        if (this.pairs.length) {
            console.log(`pentanomial (pairs scoring 0, 0.5, 1, 1.5, 2 for ${name1}): ${pentanomial(this.pairs).join(' ')}`);
        }
        if (this.sprt) {
            const { elo0, elo1, alpha, beta } = this.sprt;
            const llr = sprtLlr(this.results, this.pairs, elo0, elo1);
            const { lower, upper } = sprtBounds(alpha, beta);
            const decision = sprtDecision(llr, alpha, beta);
            const verdict = decision === 'H1' ? `H1 accepted (${name1} at least ${elo1} Elo better)`
                : decision === 'H0' ? `H0 accepted (${name1} not ${elo1} Elo better)` : 'no decision yet';
            console.log(`SPRT elo0 ${elo0} elo1 ${elo1} alpha ${alpha} beta ${beta}: LLR ${llr.toFixed(2)} (bounds ${lower.toFixed(2)}, ${upper.toFixed(2)}): ${verdict}`);
        }
        console.log(`endings: ${[...this.endings].sort().map(([k, v]) => `${k} ${v}`).join(', ')}`);
        const f = this.faults;
        console.log(`losses on time ${f['loss on time']}, illegal moves ${f['illegal move']}, crashes ${f.crash}, stalls ${f.stall}`);
        if (this.tc.kind === 'tc' && Number.isFinite(this.leastClock)) {
            console.log(`least clock left after a move ${this.leastClock.toFixed(1)} ms; longest move ${this.longestMove.toFixed(1)} ms`);
        }
    }
}

async function main() {
    let match;
    try {
        const flags = parseFlags(process.argv.slice(2), FLAGS);
        if (flags.help) {
            console.log(USAGE);
            return 0;
        }
        if (!flags.engine1) throw new UsageError('--engine1 is required');
        match = new Match(flags);
        return await match.run();
    } catch (err) {
        if (err instanceof UsageError) {
            console.error(`match: ${err.message}\n\n${USAGE}`);
            return 2;
        }
        if (err instanceof EngineExited || err.code === 'ENOENT') {
            console.error(`match: ${err.message}`);
            return 2;
        }
        throw err;
    }
}

process.exitCode = await main();
