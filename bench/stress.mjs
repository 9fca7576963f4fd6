#!/usr/bin/env node
// Protocol stress driver: random but valid GUI sessions against a UCI engine, every answer
// checked. `node bench/stress.mjs --help` lists the flags.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { UsageError, intFlag, parseFlags } from './lib/args.mjs';
import { Game, START_FEN, chess960Fen, makeRng, randomGame } from './lib/rules.mjs';
import { fenRefusal, parseGo, parseInfo, positionVerdict } from './lib/protocol.mjs';
import { Engine, engineArgv, now } from './lib/uci.mjs';

const USAGE = `usage: node bench/stress.mjs [--engine CMD] [flags]

  --engine CMD        the engine command (default build/corvanth; a lone .exe runs under wine)
  --seed S            seed of the whole run (default 1); session K of a seed is always the same
  --minutes M         run sessions until M minutes have passed (default 1)
  --sessions N        or run exactly N sessions
  --session K         run only session K of the seed (to replay a fault)
  --replay FILE       send the commands of a transcript again, with its timing
  --max-hash MB       largest Hash the sessions set (default 1024)
  --syzygy DIR        endgame tables for SyzygyPath (default tests/data/syzygy)
  --stderr-allow RE   lines of standard error that are no fault, besides the table prober's
                      unmap messages and, under wine, wine's own
  --skip-known        leave out empty clocks, \`go nodes\` below 50000, lines over 4000 characters,
                      Hash over 256 MB and impossible positions (faults known on older builds)
  --time-scale F      multiply every time limit by F, for slow builds (sanitizers, Wine)
  --transcripts DIR   where transcripts of faulty sessions go (default: a temporary folder)
  --verbose           a line per session

Invariants: one bestmove per go and none without one; the move legal in the position (0000 only
where there is none), within searchmoves, its ponder move legal after it; no bestmove before
stop or ponderhit in go infinite and go ponder; a search with limits ends by them; readyok for
every isready within 1 s (2.5 s after a Hash or table change); stop and ponderhit answered
within 100 ms; info lines well formed, with a score on every pv, pv moves legal from the root,
depths, nodes and times never going down, multipv lines numbered 1..k; a refused position said
so, and a go after it answered with 0000 and an info string, unsearched; nothing on standard
error; the process leaves only on quit or the end of its input, with exit status 0, within 2 s.

Exit status: 0 no fault, 1 faults found, 2 usage or start-up error.`;

const FLAGS = {
    help: { values: 0 },
    engine: { default: 'build/corvanth' },
    seed: { default: '1' },
    minutes: {},
    sessions: {},
    session: {},
    replay: {},
    'max-hash': { default: '1024' },
    syzygy: { default: join(dirname(fileURLToPath(import.meta.url)), '..', 'tests', 'data', 'syzygy') },
    'stderr-allow': {},
    'skip-known': { values: 0 },
    'time-scale': { default: '1' },
    transcripts: {},
    verbose: { values: 0 },
};

// Time limits, all multiplied by --time-scale for slow builds (sanitizers, emulators).
let READY_MS = 1000;
let READY_AFTER_HASH_MS = 2500;
let STOP_MS = 100;
let TIME_SLACK_MS = 250; // a clock or movetime limit may be overrun by this much
let HANG_MS = 60000; // a search limited only by depth, nodes or mate
let ALIVE_MS = 5000; // an engine that wrote within this time is still searching
let QUIT_MS = 2000;
let RECOVERY_MS = 3000;
const GRACE_MS = 50; // the ticker reports a missing answer this long after its deadline

function scaleTimes(f) {
    [READY_MS, READY_AFTER_HASH_MS, STOP_MS, TIME_SLACK_MS, HANG_MS, ALIVE_MS, QUIT_MS, RECOVERY_MS] =
        [READY_MS, READY_AFTER_HASH_MS, STOP_MS, TIME_SLACK_MS, HANG_MS, ALIVE_MS, QUIT_MS, RECOVERY_MS].map((t) => t * f);
}

// The endgame prober (Debian's library, and the bundled copy as it came) reports each unmap of
// a table that succeeded as a failure, with a stale error text, whenever the tables change.
const PROBER_NOISE = /^munmap: [A-Za-z ]+$/;
const WINE_NOISE = /^[0-9a-f]{4}:(fixme|err|warn|trace):|^wine: /;

const KEYWORDS = ['uci', 'debug', 'isready', 'setoption', 'register', 'ucinewgame', 'position', 'go', 'stop',
    'ponderhit', 'quit', 'testloop'];

// --- Transcripts ----------------------------------------------------------------------------

// A line as written in a transcript: plain, or as a JSON string when it has control characters,
// quotes, backslashes or blanks at its ends.
function quoteLine(text) {
    return /[\u0000-\u001f\u007f"\\]|^\s|\s$/.test(text) || text === '' ? JSON.stringify(text) : text;
}

function unquoteLine(text) {
    return text.startsWith('"') ? JSON.parse(text) : text;
}

function brief(text, room = 160) {
    const q = quoteLine(text);
    return q.length <= room ? q : `${q.slice(0, room)}… (${text.length} characters)`;
}

// --- Commands and what they oblige the engine to ----------------------------------------------

function commandWord(text) {
    return text.split(/\s+/)[0];
}

// How long a search may take by its own limits (ms after go), or null when only stop ends it.
export function searchBound(p, whiteToMove) {
    if (p.infinite || p.ponder) return null;
    const clock = whiteToMove ? p.wtime : p.btime;
    const times = [];
    if (clock !== undefined) times.push(Math.max(0, clock));
    if (p.movetime > 0) times.push(p.movetime);
    if (times.length) return { ms: Math.min(...times) + TIME_SLACK_MS, timed: true };
    if (p.depth > 0 || p.nodes > 0 || p.mate > 0) return { ms: HANG_MS, timed: false };
    return null;
}

// A late answer on a crowded machine may be the machine's: say how crowded it was.
function loadNote() {
    try {
        const load = readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
        return ` [load average ${load} on ${availableParallelism()} cores]`;
    } catch {
        return '';
    }
}

// --- One session ---------------------------------------------------------------------------

class Session {
    constructor(driver, index, { crlf = false } = {}) {
        this.driver = driver;
        this.index = index;
        this.crlf = crlf;
        this.lines = []; // transcript: [ms since start, '>' or '<', text]
        this.faults = [];
        this.commands = 0;
        this.searches = 0;
        this.chess960 = false;
        this.bookOn = false;
        this.game = new Game(START_FEN, { light: true });
        this.search = null;
        this.ready = []; // isready sent and not yet answered
        this.hashChanged = false;
        this.multiPv = 1;
        this.limitStrength = false;
        this.tablesSet = false; // a SyzygyPath was given: the root may be ranked by the tables
        this.refusal = null; // the last refused position, until an isready shows it was said
        this.errorLines = 0;
        this.longSearches = 0; // depth or mate searches stopped after HANG_MS while they wrote
        this.lastOutput = 0;
        this.quitting = null;
        this.killedByUs = false;
        this.dead = false;
        this.idleWaiters = [];
    }

    start() {
        this.t0 = now();
        this.engine = new Engine(this.driver.engineCommand, {
            name: 'engine',
            onLine: (text, stamp) => this.received(text, stamp),
            onExit: (code, signal) => this.exited(code, signal),
            onErrorLine: (text, stamp) => this.errorLine(text, stamp),
        });
        this.ticker = setInterval(() => this.tick(), 10);
    }

    at(stamp) {
        return stamp - this.t0;
    }

    fault(message, stamp = now(), { timing = false } = {}) {
        if (timing) message += loadNote();
        this.faults.push({ at: this.at(stamp), message, line: this.lines.length });
        this.lines.push([this.at(stamp), '!', message]);
    }

    // --- what the driver sends

    send(text) {
        if (this.dead) return now();
        const stamp = this.engine.send(text + (this.crlf ? '\r' : ''));
        this.lines.push([this.at(stamp), '>', text]);
        this.commands++;
        this.expect(text, stamp);
        return stamp;
    }

    closeInput() {
        const stamp = now();
        this.lines.push([this.at(stamp), '>', '<end of input>']);
        this.quitting ??= stamp;
        this.engine.proc.stdin.end();
    }

    expect(text, stamp) {
        const word = commandWord(text);
        if (word === 'go') this.expectSearch(text, stamp);
        else if (word === 'stop' && this.search) {
            this.search.stopSent ??= stamp;
            this.search.deadlines.push({ from: stamp, at: stamp + STOP_MS, what: `stop: no bestmove within ${STOP_MS} ms` });
        } else if (word === 'ponderhit' && this.search?.params.ponder && !this.search.ponderhit) {
            this.search.ponderhit = stamp;
            const bound = searchBound({ ...this.search.params, ponder: false }, this.search.whiteToMove);
            const limit = bound?.timed ? Math.max(stamp + STOP_MS, this.search.sent + bound.ms) : stamp + STOP_MS;
            const what = bound?.timed ? 'ponderhit: no bestmove within the limits of the go' : `ponderhit: no bestmove within ${STOP_MS} ms`;
            this.search.deadlines.push({ from: stamp, at: limit, what });
        } else if (word === 'isready') {
            const refusal = this.refusal && !this.refusal.checked ? this.refusal : null;
            if (refusal) refusal.checked = true;
            this.ready.push({ sent: stamp, limit: this.hashChanged ? READY_AFTER_HASH_MS : READY_MS, refusal });
            this.hashChanged = false;
        } else if (word === 'setoption') {
            const m = /^setoption name (.*?)(?: value (.*))?$/.exec(text);
            if (!m) return;
            const value = m[2] ?? '';
            // Tables and table sizes may take a while to load or clear.
            if (['Hash', 'Pawn Hash', 'SyzygyPath'].includes(m[1])) this.hashChanged = true;
            if (m[1] === 'OwnBook') this.bookOn = value.startsWith('t');
            if (m[1] === 'UCI_Chess960' && this.chess960 !== value.startsWith('t')) {
                // The engine's position stays; its castling moves are written the other way now.
                this.chess960 = !this.chess960;
                if (this.game) this.game = new Game(this.game.fen(), { chess960: this.chess960, light: true });
            }
            if (m[1] === 'UCI_LimitStrength') this.limitStrength = value.startsWith('t');
            if (m[1] === 'MultiPV') this.multiPv = Math.max(1, Number.parseInt(value, 10) || 1);
            if (m[1] === 'SyzygyPath' && value && value !== '<empty>') this.tablesSet = true;
        } else if (word === 'position') {
            const verdict = this.pendingGame ? { game: this.pendingGame } : positionVerdict(text, this.chess960);
            this.pendingGame = null;
            if (verdict?.game) {
                this.game = verdict.game;
                this.refusal = null;
            } else if (verdict?.refused) {
                this.game = null;
                this.refusal = { text, reason: verdict.refused, strings: 0, checked: false };
            } else this.fault(`driver: cannot read back its own command ${brief(text)}`);
        } else if (word === 'quit') {
            this.quitting ??= stamp;
        }
    }

    expectSearch(text, stamp) {
        const params = parseGo(text);
        const game = this.game;
        const whiteToMove = !game || game.turn === 'white';
        const bound = searchBound(params, whiteToMove);
        const legal = game ? game.legal() : [];
        const candidates = params.searchmoves ? legal.filter((m) => params.searchmoves.includes(m)) : legal;
        // A refusal not yet shown by an isready may be said while this go waits for its answer:
        // then two info strings, the reason and that there is no position.
        const refusal = game ? null : this.refusal;
        const unsaid = refusal && !refusal.checked;
        if (unsaid) refusal.checked = true;
        this.searches++;
        this.search = {
            text, params, sent: stamp, whiteToMove, game, legal,
            refused: refusal, stringsNeeded: unsaid ? 2 : 1,
            deadlines: bound ? [{
                from: stamp, at: stamp + bound.ms,
                what: bound.timed ? `no bestmove within ${Math.round(bound.ms)} ms (the go allows ${Math.round(bound.ms - TIME_SLACK_MS)} ms)` : `no bestmove within ${HANG_MS / 1000} s of a search limited by depth, nodes or mate`,
                // A depth or a mate may cost any number of nodes (a search option at a bound
                // can make it so); only silence there is a hang.
                unbounded: !bound.timed && !(params.nodes > 0),
            }] : [],
            book: this.bookOn,
            // What the info lines must keep to.
            lines: Math.min(this.multiPv, candidates.length), // multipv lines of a completed depth
            // The tables may keep fewer root moves than there are lines.
            ranked: this.tablesSet && game && game.pieceCount() <= 7,
            pvAnswer: this.multiPv === 1 && !this.limitStrength, // bestmove is the last pv's move
            strings: unsaid ? refusal.strings : 0, depth: 0, pvDepth: 0, nodes: 0, time: 0, block: null, lastPv: null,
        };
    }

    // --- what the engine answers

    received(text, stamp) {
        this.lines.push([this.at(stamp), '<', text]);
        this.lastOutput = stamp;
        const word = commandWord(text);
        if (word === 'readyok') {
            const r = this.ready.shift();
            if (!r) this.fault('readyok without an isready', stamp);
            else if (!r.reported && stamp - r.sent > r.limit) {
                this.fault(`isready: readyok after ${Math.round(stamp - r.sent)} ms (limit ${r.limit} ms)`, stamp, { timing: true });
            }
            if (r?.refusal && r.refusal.strings === 0) {
                this.fault(`${brief(r.refusal.text, 120)}: refused (${r.refusal.reason}) without an info string that says so`, stamp);
            }
            this.wakeIdle();
        } else if (word === 'bestmove') {
            this.bestmove(text, stamp);
        } else if (word === 'info') {
            this.info(text, stamp);
        }
    }

    // Standard error carries nothing but reports of faults (sanitizers, broken invariants).
    errorLine(text, stamp) {
        this.lines.push([this.at(stamp), 'E', text]);
        if (this.driver.stderrAllow.some((re) => re.test(text))) return;
        if (this.errorLines++ === 0) this.fault(`standard error: ${brief(text)}`, stamp);
    }

    info(text, stamp) {
        const info = parseInfo(text);
        const s = this.search;
        for (const e of info.errors) this.fault(`info line not well formed, ${e}: ${brief(text)}`, stamp);
        if (info.string !== undefined) {
            if (s) s.strings++;
            else if (this.refusal) this.refusal.strings++;
        }
        const searchy = ['depth', 'score', 'pv', 'nodes', 'currmove', 'currline', 'multipv'].filter((f) => f in info);
        if (!searchy.length) return;
        if (!s) {
            if (!this.quitting) this.fault(`search output without a go: ${brief(text)}`, stamp);
            return;
        }
        const goText = brief(s.text, 100);
        if (s.refused) {
            if (!s.searchedRefused) this.fault(`${goText}: searches the refused ${brief(s.refused.text, 100)}: ${brief(text)}`, stamp);
            s.searchedRefused = true;
            return;
        }
        const bad = (what) => this.fault(`${goText}: ${what}: ${brief(text)}`, stamp);
        const position = `in ${brief(s.game.positionCommand(), 120)}`;
        for (const f of ['nodes', 'time']) {
            if (info[f] === undefined) continue;
            if (info[f] < s[f]) bad(`${f} went down from ${s[f]}`);
            s[f] = info[f];
        }
        if (info.hashfull > 1000) bad('hashfull above 1000');
        if (s.params.depth > 0 && info.depth > s.params.depth) bad(`depth beyond the go's ${s.params.depth}`);
        if (info.pv) {
            if (!info.score) bad('a pv without a score');
            if (info.depth === undefined) bad('a pv without a depth');
            if (info.score?.kind === 'mate' && info.score.value === 0) bad('mate 0');
            if (info.score?.kind === 'cp' && Math.abs(info.score.value) >= 10000) bad('a score beyond the mate scores');
            if (!info.pv.length) bad('an empty pv');
            const wrong = s.game.lineError(info.pv);
            if (wrong >= 0) bad(`pv move ${wrong + 1}, ${info.pv[wrong]}, is not legal ${position}`);
            else if (info.pv.length && s.params.searchmoves && !s.params.searchmoves.includes(info.pv[0])) {
                bad(`pv move ${info.pv[0]} is not among the searchmoves`);
            }
            if (info.depth !== undefined) {
                if (info.depth < s.pvDepth) bad(`pv depth went down from ${s.pvDepth}`);
                s.pvDepth = Math.max(s.pvDepth, info.depth);
            }
            if (info.multipv !== undefined) this.multipvLine(s, info, bad);
            if (info.multipv === undefined || info.multipv === 1) s.lastPv = info.pv;
        } else if (info.depth !== undefined) {
            if (info.depth < s.depth) bad(`depth went down from ${s.depth}`);
            s.depth = Math.max(s.depth, info.depth);
        }
        if (info.currmove !== undefined && !s.legal.includes(info.currmove)) bad(`currmove ${info.currmove} is not legal ${position}`);
        if (info.currline) {
            // Up to a null move, which the rules library cannot play.
            const line = info.currline.slice(0, (info.currline.indexOf('0000') + 1 || info.currline.length + 1) - 1);
            const wrong = s.game.lineError(line);
            if (wrong >= 0) bad(`currline move ${wrong + 1}, ${line[wrong]}, is not legal ${position}`);
        }
    }

    // The numbered lines of one depth: 1, 2, ... k, each with a move of its own; a depth that
    // follows shows all k of them unless the tables may have ruled root moves out.
    multipvLine(s, info, bad) {
        const n = info.multipv;
        if (n < 1 || n > Math.max(s.lines, 1)) bad(`multipv ${n} beyond the ${s.lines} lines there can be`);
        const b = s.block;
        if (!b || b.depth !== info.depth) {
            if (b && !s.ranked && b.count < s.lines) bad(`depth ${b.depth} showed ${b.count} of its ${s.lines} lines`);
            if (n !== 1) bad(`multipv ${n} opens depth ${info.depth}`);
            s.block = { depth: info.depth, count: 1, moves: new Set([info.pv[0]]) };
            return;
        }
        if (n !== b.count + 1) bad(`multipv ${n} after multipv ${b.count}`);
        if (b.moves.has(info.pv[0])) bad(`multipv ${n} repeats the move ${info.pv[0]}`);
        b.count = Math.max(b.count, n);
        b.moves.add(info.pv[0]);
    }

    bestmove(text, stamp) {
        const s = this.search;
        if (!s) {
            if (!this.quitting) this.fault(`bestmove without a go: ${brief(text)}`, stamp);
            return;
        }
        this.search = null;
        const goText = brief(s.text, 100);
        for (const d of s.deadlines) {
            if (!d.reported && stamp > d.at) this.fault(`${goText}: ${d.what} (answered after ${Math.round(stamp - d.from)} ms)`, stamp, { timing: true });
        }
        const words = text.trim().split(/\s+/);
        const move = words[1];
        if (s.refused) {
            const after = `after the refused ${brief(s.refused.text, 100)} (${s.refused.reason})`;
            if (move !== '0000') this.fault(`${goText}: bestmove ${move ?? '(none)'} ${after}`, stamp);
            else if (s.strings < s.stringsNeeded) this.fault(`${goText}: bestmove 0000 with ${s.strings} info strings ${after} (${s.stringsNeeded} needed: why, and that there is no position)`, stamp);
            if ((s.params.infinite || s.params.ponder) && !s.stopSent && !s.ponderhit && !this.quitting) {
                this.fault(`${goText}: bestmove before stop or ponderhit ${after}`, stamp);
            }
            this.wakeIdle();
            return;
        }
        const position = `in ${brief(s.game.positionCommand(), 120)}`;
        if (!move) this.fault(`${goText}: bestmove without a move`, stamp);
        else if (s.legal.length === 0) {
            if (move !== '0000' && move !== '(none)') this.fault(`${goText}: bestmove ${move} where there is no legal move`, stamp);
        } else if (move === '0000' || move === '(none)') {
            this.fault(`${goText}: bestmove ${move} with ${s.legal.length} legal moves ${position}`, stamp);
        } else if (!s.legal.includes(move)) {
            this.fault(`${goText}: illegal bestmove ${move} ${position}`, stamp);
        } else {
            if (s.params.searchmoves && !s.book && !s.params.searchmoves.includes(move)) {
                this.fault(`${goText}: bestmove ${move} is not among the searchmoves`, stamp);
            }
            if (words[2] === 'ponder') {
                if (!words[3] || !s.game.legalAfter(move).includes(words[3])) this.fault(`${goText}: ponder move ${words[3]} is not legal after ${move} ${position}`, stamp);
            }
            if (s.block && !s.ranked && s.block.count < s.lines) {
                this.fault(`${goText}: depth ${s.block.depth} showed ${s.block.count} of its ${s.lines} lines`, stamp);
            }
            // The engine plays the line it showed last.
            if (s.pvAnswer && s.lastPv?.length && move !== s.lastPv[0]) {
                this.fault(`${goText}: bestmove ${move}, but the last pv began ${s.lastPv[0]} ${position}`, stamp);
            }
        }
        const endless = s.params.infinite || s.params.ponder;
        if (endless && !s.stopSent && !s.ponderhit && !this.quitting && !s.book && s.legal.length > 0) {
            this.fault(`${goText}: bestmove before stop or ponderhit`, stamp);
        }
        this.wakeIdle();
    }

    exited(code, signal) {
        const stamp = this.engine.exitStamp ?? now();
        this.lines.push([this.at(stamp), '<', `<exit ${this.engine.describeExit()}>`]);
        if (!this.killedByUs) {
            if (!this.quitting) this.fault(`the engine left without quit (${this.engine.describeExit()})`, stamp);
            else if (code !== 0) this.fault(`quit: ${this.engine.describeExit()}`, stamp);
        }
        for (const r of this.ready) {
            if (!r.reported && !this.quitting) this.fault('isready never answered', stamp);
        }
        this.dead = true;
        this.search = null;
        this.wakeIdle();
    }

    tick() {
        const t = now();
        for (const r of this.ready) {
            if (!r.reported && t > r.sent + r.limit + GRACE_MS) {
                r.reported = true;
                this.fault(`isready: no readyok within ${r.limit} ms`, t, { timing: true });
            }
        }
        const s = this.search;
        if (s) {
            for (const d of s.deadlines) {
                if (!d.reported && t > d.at + GRACE_MS) {
                    d.reported = true;
                    if (d.unbounded && t - this.lastOutput < ALIVE_MS && !s.stopSent) {
                        // Still searching and saying so: stopped as a user would, no fault.
                        this.lines.push([this.at(t), '#', `still searching after ${HANG_MS / 1000} s: stopped`]);
                        this.longSearches++;
                        this.send('stop');
                        continue;
                    }
                    this.fault(`${brief(s.text, 100)}: ${d.what}`, t, { timing: true });
                    // Take the engine back to idle as a GUI would, or give the session up.
                    if (!s.recovery) {
                        s.recovery = t + RECOVERY_MS;
                        if (!s.stopSent) this.send('stop');
                    }
                }
            }
            if (s.recovery && t > s.recovery && !this.dead) {
                this.fault(`${brief(s.text, 100)}: no bestmove even ${RECOVERY_MS / 1000} s after stop; session given up`, t);
                this.kill();
            }
        }
        if (this.quitting && !this.dead && t > this.quitting + QUIT_MS) {
            this.fault(`still running ${QUIT_MS / 1000} s after quit or the end of input`, t);
            this.kill();
        }
    }

    kill() {
        this.killedByUs = true;
        this.engine.kill();
    }

    wakeIdle() {
        const waiters = this.idleWaiters;
        this.idleWaiters = [];
        for (const w of waiters) w();
    }

    // Resolves once no search is running (or the engine is gone).
    async idle() {
        while (this.search && !this.dead) await new Promise((r) => this.idleWaiters.push(r));
    }

    // Resolves once every isready is answered or reported missing: the driver's own work (long
    // random games) must not delay the stamping of an answer it times.
    async settled() {
        while (this.ready.some((r) => !r.reported) && !this.dead) {
            await new Promise((r) => {
                this.idleWaiters.push(r);
                setTimeout(r, 20);
            });
        }
    }

    async sleep(ms, { untilIdle = false } = {}) {
        if (ms <= 0) return;
        const timer = new Promise((r) => setTimeout(r, ms));
        await (untilIdle ? Promise.race([timer, this.idle()]) : timer);
    }

    async finish() {
        if (!this.dead) {
            if (!this.quitting) this.closeInput();
            await this.engine.exitPromise;
        }
        clearInterval(this.ticker);
        await this.engine.close(100);
    }

    transcript() {
        const head = [
            `# corvanth stress session ${this.index}, seed ${this.driver.seed}`,
            `# engine: ${this.driver.engineCommand}`,
            `# line ends: ${this.crlf ? 'crlf' : 'lf'}`,
        ];
        return [...head, ...this.lines.map(([t, dir, text]) => `+${t.toFixed(1)} ${dir} ${dir === '!' || dir === '#' ? text : quoteLine(text)}`)].join('\n') + '\n';
    }
}

// --- Random sessions -----------------------------------------------------------------------

const SPECIAL_POSITIONS = [
    '7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', // stalemate
    '7k/6Q1/6K1/8/8/8/8/8 b - - 0 1', // mate
    'k7/8/1K6/8/8/8/8/1R6 b - - 0 1', // one legal move
    'r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1',
    '8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1',
    'n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1',
    'rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3',
    '8/8/8/8/k2Pp2Q/8/8/4K3 b - d3 0 1',
    '4k3/8/8/8/8/8/8/4K2R w K - 99 90',
];

// Positions no game can reach, and FEN texts that cannot be read: the engine refuses them all
// and answers go with the null move until a valid position comes.
const IMPOSSIBLE_POSITIONS = [
    '4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', // the side not to move in check
    '8/8/8/8/8/8/8/Kk6 w - - 0 1', // kings side by side
    'QQQQQQQk/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/Q6Q/KQQQQQQQ w - - 0 1', // more moves than a move list holds
    'rnbqkbnr/pppppppp/8/8/8/NN6/PPPPPPPP/RNBQKBNR w KQkq - 0 1', // 18 white pieces
    'k7/8/8/8/8/P7/PPPPPPPP/K7 w - - 0 1', // nine pawns
    'P3k3/8/8/8/8/8/8/4K3 w - - 0 1', // a pawn on the last rank
    '4k3/8/8/8/8/8/8/p3K3 b - - 0 1', // and on the first
    '8/8/8/8/8/8/8/K7 w - - 0 1', // no black king
    'k7/8/8/8/8/8/8/KK6 w - - 0 1', // two white kings
    '8/8/8/8/8/8/8/8 w - - 0 1', // an empty board
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', // no side to move
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR', // nor anything after the board
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP w KQkq - 0 1', // seven ranks
    'rnbqkbnr/pppppppp/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', // nine ranks
    'rnbqkbnr/ppppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', // a rank of nine squares
    'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1', // a letter that is no piece
];

// A position of two to five pieces, kings included, that the endgame tables may hold.
function endgameFen(rng) {
    for (;;) {
        const board = Array(64).fill(null);
        const free = () => {
            for (;;) {
                const sq = rng.int(64);
                if (!board[sq]) return sq;
            }
        };
        board[free()] = 'K';
        board[free()] = 'k';
        for (let n = 1 + rng.int(3); n > 0; n--) {
            const piece = rng.pick('QRRBBNNPPP');
            let sq = free();
            while (piece === 'P' && (sq < 8 || sq >= 56)) sq = free();
            board[sq] = rng.chance(0.6) ? piece : piece.toLowerCase();
        }
        const ranks = [];
        for (let r = 7; r >= 0; r--) {
            ranks.push(board.slice(r * 8, r * 8 + 8).map((p) => p ?? '1').join('').replace(/1+/g, (run) => String(run.length)));
        }
        const fen = `${ranks.join('/')} ${rng.chance(0.5) ? 'w' : 'b'} - - ${rng.int(100)} ${1 + rng.int(80)}`;
        if (!fenRefusal(fen)) return fen;
    }
}

// Options the random sessions choose values for in their own way.
const OWN_CHOICES = ['Hash', 'Threads', 'MultiPV', 'OwnBook', 'Book File', 'Clear Hash', 'Ponder', 'UCI_Chess960', 'SyzygyPath'];
// 2^20 entries of the pawn table are 32 MB; its top, 2^32, asks for 128 GB.
const SPIN_CAPS = { 'Pawn Hash': 20 };

function logUniform(rng, lo, hi) {
    return Math.floor(Math.exp(Math.log(lo) + rng() * (Math.log(hi + 1) - Math.log(lo))));
}

function randomPlies(rng) {
    const r = rng();
    if (r < 0.5) return rng.int(30);
    if (r < 0.8) return 30 + rng.int(120);
    if (r < 0.93) return 150 + rng.int(450);
    return 600 + rng.int(900);
}

class RandomSession {
    constructor(session, rng, driver) {
        this.s = session;
        this.rng = rng;
        this.skipKnown = driver.skipKnown;
        this.driver = driver;
    }

    // A position command from a random legal game: from the start with its moves, as the FEN
    // it reached, or as a FEN from its middle and the moves after it.
    async newPosition() {
        const { rng, s } = this;
        await s.settled();
        const chess960 = s.chess960;
        let game;
        let start;
        if (!this.skipKnown && rng.chance(0.06)) {
            await this.impossiblePosition();
            return;
        }
        if (!chess960 && rng.chance(0.1)) {
            start = endgameFen(rng);
            game = new Game(start, { light: true });
            for (let i = rng.int(4); i > 0 && game.legal().length; i--) game.play(rng.pick(game.legal()));
        } else if (!chess960 && rng.chance(0.08)) {
            start = rng.pick(SPECIAL_POSITIONS);
            game = new Game(start, { light: true });
            for (let i = rng.int(3); i > 0 && game.legal().length; i--) game.play(rng.pick(game.legal()));
        } else {
            start = chess960 ? chess960Fen(rng.int(960)) : START_FEN;
            game = new Game(start, { chess960, light: true });
            for (let i = randomPlies(rng); i > 0 && game.legal().length; i--) game.play(rng.pick(game.legal()));
        }
        const form = rng();
        let text;
        if (form < 0.6) {
            const moves = game.moves.length ? ` moves ${game.moves.join(' ')}` : '';
            text = start === START_FEN && rng.chance(0.8) ? `position startpos${moves}` : `position fen ${start}${moves}`;
        } else if (form < 0.8 || game.moves.length < 2) {
            text = `position fen ${game.fen()}`;
        } else {
            const cut = rng.int(game.moves.length);
            const mid = new Game(start, { chess960, light: true });
            for (const m of game.moves.slice(0, cut)) mid.play(m);
            text = `position fen ${mid.fen()} moves ${game.moves.slice(cut).join(' ')}`;
        }
        if (this.skipKnown && text.length > 4000) text = `position fen ${game.fen()}`;
        s.pendingGame = game;
        s.send(text);
    }

    // A position to refuse: from the table, or one of a random game's made impossible. The GUI
    // waits for readyok after it, as after any position, so the refusal is heard before the go.
    async impossiblePosition() {
        const { rng, s } = this;
        let fen = rng.pick(IMPOSSIBLE_POSITIONS);
        if (rng.chance(0.5)) {
            const game = randomGame(rng, rng.int(80), { light: true });
            const [placement, side, ...rest] = game.fen().split(' ');
            const broken = rng.pick([
                // The side to move in check handed the move to the other side.
                () => (game.pos.isCheck() ? [placement, side === 'w' ? 'b' : 'w'] : null),
                () => [placement.replace(rng.chance(0.5) ? 'K' : 'k', '1')],
                () => [placement.replace(/^(\d)/, (d) => (d === '1' ? 'K' : `K${Number(d) - 1}`))],
                () => [placement.replace(/(\d)$/, (d) => (d === '1' ? 'p' : `${Number(d) - 1}p`))],
            ])();
            if (broken) fen = [broken[0], broken[1] ?? side, ...rest].join(' ');
        }
        // Not every change makes it impossible (a pawn may stand where it does no harm).
        if (!fenRefusal(fen)) fen = rng.pick(IMPOSSIBLE_POSITIONS);
        const moves = rng.chance(0.2) ? ' moves e2e4' : '';
        s.send(`position fen ${fen}${moves}`);
        await this.isready();
    }

    goParams() {
        const { rng, s } = this;
        const whiteToMove = !s.game || s.game.turn === 'white';
        const parts = [];
        const clock = () => {
            if (!this.skipKnown && rng.chance(0.12)) return rng.pick([0, 0, -1, -50, -5000]);
            return logUniform(rng, 1, 30000);
        };
        const kind = rng.pick(['clock', 'clock', 'clock', 'clock', 'movetime', 'movetime', 'nodes', 'nodes', 'nodes',
            'depth', 'depth', 'depth', 'mate', 'infinite', 'infinite', 'none', 'combo']);
        const addClock = () => {
            const stmOnly = rng.chance(0.1);
            const otherOnly = rng.chance(0.05);
            const own = clock();
            if (!otherOnly) parts.push([whiteToMove ? 'wtime' : 'btime', own]);
            if (!stmOnly) parts.push([whiteToMove ? 'btime' : 'wtime', clock()]);
            if (rng.chance(0.5)) {
                const inc = rng.chance(0.1) ? 0 : logUniform(rng, 1, 3000);
                parts.push(['winc', inc], ['binc', inc]);
            }
            // Few moves to go on a long clock would make one search take most of it.
            if (rng.chance(0.25)) parts.push(['movestogo', own > 5000 ? 5 + rng.int(36) : 1 + rng.int(40)]);
        };
        const nodes = () => (this.skipKnown ? logUniform(rng, 50000, 1000000) : rng.chance(0.15) ? 1 + rng.int(3) : logUniform(rng, 1, 1000000));
        if (kind === 'clock') addClock();
        else if (kind === 'movetime') parts.push(['movetime', rng.chance(0.05) ? 0 : logUniform(rng, 1, 1500)]);
        else if (kind === 'nodes') parts.push(['nodes', nodes()]);
        else if (kind === 'depth') parts.push(['depth', rng.chance(0.05) ? 0 : 1 + rng.int(9)]);
        else if (kind === 'mate') parts.push(['mate', 1 + rng.int(4)]);
        else if (kind === 'infinite') parts.push(['infinite']);
        else if (kind === 'combo') {
            parts.push(['depth', 1 + rng.int(9)]);
            if (rng.chance(0.5)) parts.push(['movetime', logUniform(rng, 1, 1500)]);
            else parts.push(['nodes', nodes()]);
            if (rng.chance(0.3)) addClock();
        }
        if (kind !== 'infinite' && rng.chance(0.15)) parts.push(['ponder']);
        // Shuffle the keywords: GUIs write them in different orders.
        for (let i = parts.length - 1; i > 0; i--) {
            const j = rng.int(i + 1);
            [parts[i], parts[j]] = [parts[j], parts[i]];
        }
        let text = ['go', ...parts.flat()].join(' ');
        const legal = s.game?.legal() ?? [];
        if (legal.length && rng.chance(0.12)) {
            const chosen = [...legal].sort(() => rng() - 0.5).slice(0, 1 + rng.int(Math.min(5, legal.length)));
            text += ` searchmoves ${chosen.join(' ')}`;
        }
        return text;
    }

    garbage() {
        const { rng } = this;
        const alphabet = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 \t-_=+.,;:!?/()[]{}<>@#$%^&*~|\'"`é♞ß€';
        for (;;) {
            const length = rng.chance(0.1) ? (this.skipKnown ? 1000 + rng.int(2900) : 1000 + rng.int(9000)) : rng.int(40);
            let text = '';
            for (let i = 0; i < length; i++) text += alphabet[rng.int(alphabet.length)];
            if (rng.chance(0.05)) text = ' '.repeat(1 + rng.int(3));
            const lower = text.toLowerCase();
            if (!KEYWORDS.some((k) => lower.includes(k))) return text;
        }
    }

    // The tables, none, a folder without tables, a file, or a list of folders.
    tablePath() {
        const { rng, driver } = this;
        const missing = join(driver.dir, 'no-tables');
        return rng.pick([driver.syzygy, driver.syzygy, driver.syzygy, '<empty>', missing, join(driver.dir, 'junk.bin'),
            [missing, driver.syzygy].join(driver.pathSeparator)]);
    }

    // Mostly the default or a bound, else anything between the bounds.
    spinValue(name, type) {
        const { rng } = this;
        const m = /default (-?\d+) min (-?\d+) max (-?\d+)/.exec(type);
        if (!m) return rng.int(10);
        const [given, lo] = [Number(m[1]), Number(m[2])];
        const hi = Math.max(lo, Math.min(Number(m[3]), SPIN_CAPS[name] ?? Infinity));
        const r = rng();
        if (r < 0.3) return given;
        if (r < 0.45) return lo;
        if (r < 0.6) return hi;
        return lo + rng.int(hi - lo + 1);
    }

    hashSizes() {
        const limit = this.skipKnown ? Math.min(256, this.driver.maxHash) : this.driver.maxHash;
        return [1, 2, 4, 16, 32, 64, 128, 256, 1024, 4096].filter((h) => h <= limit);
    }

    async setOption() {
        const { rng, s } = this;
        const options = s.engine.options;
        const choices = [];
        // A GUI waits for readyok after what may take long: a new table size, clearing it.
        if (options.has('Hash')) choices.push(() => [`setoption name Hash value ${rng.pick(this.hashSizes())}`, true]);
        if (options.has('Threads')) choices.push(() => [`setoption name Threads value ${1 + rng.int(4)}`, rng.chance(0.5)]);
        if (options.has('MultiPV')) choices.push(() => [`setoption name MultiPV value ${rng.chance(0.5) ? 1 : 1 + rng.int(6)}`, false]);
        if (options.has('OwnBook')) choices.push(() => [`setoption name OwnBook value ${rng.chance(0.6)}`, false]);
        if (options.has('Book File')) choices.push(() => [`setoption name Book File value ${rng.pick(this.driver.books)}`, rng.chance(0.5)]);
        if (options.has('Clear Hash')) choices.push(() => ['setoption name Clear Hash', true]);
        if (options.has('Ponder')) choices.push(() => [`setoption name Ponder value ${rng.chance(0.5)}`, false]);
        const checks = [...options].filter(([name, type]) => type.startsWith('check') && !['UCI_Chess960', 'OwnBook', 'Ponder'].includes(name));
        if (checks.length) choices.push(() => [`setoption name ${rng.pick(checks)[0]} value ${rng.chance(0.5)}`, false]);
        if (options.has('SyzygyPath')) choices.push(() => [`setoption name SyzygyPath value ${this.tablePath()}`, true]);
        // Every other option of each kind, with values that keep a session quick.
        const others = (kind) => [...options].filter(([name, type]) => type.startsWith(kind) && !OWN_CHOICES.includes(name));
        const spins = others('spin');
        if (spins.length) {
            choices.push(() => {
                const [name, type] = rng.pick(spins);
                return [`setoption name ${name} value ${this.spinValue(name, type)}`, name === 'Pawn Hash'];
            });
        }
        const strings = others('string');
        if (strings.length) {
            choices.push(() => {
                const [name, type] = rng.pick(strings);
                const given = /default (.*)$/.exec(type)?.[1] ?? '';
                const dir = this.driver.dir;
                return [`setoption name ${name} value ${rng.pick([given, '<empty>', join(dir, 'missing.bin'), join(dir, 'junk.bin'), dir, 'two words'])}`, true];
            });
        }
        const buttons = others('button');
        if (buttons.length) choices.push(() => [`setoption name ${rng.pick(buttons)[0]}`, true]);
        if (!choices.length) return;
        const [text, thenReady] = rng.pick(choices)();
        s.send(text);
        if (thenReady) await this.isready();
    }

    // isready while idle: a GUI waits for the answer before it goes on.
    async isready() {
        this.s.send('isready');
        await this.s.settled();
    }

    // One go with the commands a GUI may send while it runs; ends the session when `last`.
    async go(last) {
        const { rng, s } = this;
        const text = this.goParams();
        const params = parseGo(text);
        const bounded = searchBound(params, !s.game || s.game.turn === 'white');
        const events = [];
        for (let i = rng.chance(0.3) ? 1 + rng.int(2) : 0; i > 0; i--) events.push([rng.int(800), 'isready']);
        if (rng.chance(0.15)) events.push([rng.int(500), this.garbage()]);
        const when = rng.chance(0.5) ? rng.int(60) : rng.int(1500);
        let ender = null;
        if (params.ponder) {
            ender = rng.chance(0.6) ? 'ponderhit' : 'stop';
            if (ender === 'ponderhit' && rng.chance(0.2)) events.push([when + rng.int(300), 'stop']);
        } else if (!bounded) ender = 'stop';
        else if (rng.chance(0.3)) ender = 'stop';
        if (last) ender = rng.pick(['quit', 'eof']);
        if (ender) events.push([when, ender]);
        events.sort((a, b) => a[0] - b[0]);

        const sent = s.send(text);
        for (const [at, what] of events) {
            await s.sleep(sent + at - now(), { untilIdle: what !== 'quit' && what !== 'eof' });
            if (s.dead) return;
            if (what === 'eof') {
                s.closeInput();
                return;
            }
            if (what === 'quit') {
                s.send('quit');
                return;
            }
            if (!s.search) break; // answered: the rest of the plan is moot
            s.send(what);
        }
        await s.idle();
    }

    async run() {
        const { rng, s } = this;
        s.start();
        s.send('uci');
        const { lines, last } = await s.engine.waitFor('uciok', 5000).catch(() => ({ last: null }));
        if (!last) {
            s.fault('no uciok within 5 s');
            return;
        }
        s.engine.noteIdentity(lines);
        if (rng.chance(0.25) && s.engine.options.has('UCI_Chess960')) s.send('setoption name UCI_Chess960 value true');
        if (rng.chance(0.3) && s.engine.options.has('SyzygyPath')) s.send(`setoption name SyzygyPath value ${this.driver.syzygy}`);
        if (rng.chance(0.7)) await this.isready();
        // Some engines live for many games, as in a GUI that keeps them: what one game leaves
        // behind (tables, threads, options, a helper's line) meets the next.
        const games = rng.chance(0.3) ? 2 + rng.int(12) : 1;
        s.games = games;
        const endDuringSearch = rng.chance(0.25);
        for (let g = 0; g < games && !s.dead; g++) {
            if (g > 0) {
                s.send('ucinewgame');
                await this.isready();
                if (rng.chance(0.7)) await this.newPosition();
            }
            const steps = 5 + rng.int(40);
            for (let step = 0; step < steps && !s.dead; step++) {
                const r = rng();
                if (r < 0.22) await this.newPosition();
                else if (r < 0.62) await this.go(false);
                else if (r < 0.7) await this.isready();
                else if (r < 0.8) await this.setOption();
                else if (r < 0.85) {
                    s.send('ucinewgame');
                    await this.isready();
                } else if (r < 0.92) s.send(this.garbage());
                else s.send(rng.pick(['debug on', 'debug off', 'stop', 'ponderhit', 'uci']));
                await s.sleep(rng.chance(0.7) ? 0 : rng.int(30));
            }
        }
        if (s.dead) return;
        if (endDuringSearch) await this.go(true);
        else if (rng.chance(0.75)) s.send('quit');
        else s.closeInput();
    }
}

// --- Replaying a transcript ------------------------------------------------------------------

async function replay(session, file) {
    const text = readFileSync(file, 'utf8');
    session.crlf = /^# line ends: crlf$/m.test(text);
    const sends = [];
    for (const line of text.split('\n')) {
        const m = /^\+(\d+(?:\.\d+)?) > (.*)$/.exec(line);
        if (m) sends.push([Number(m[1]), m[2] === '<end of input>' ? null : unquoteLine(m[2])]);
    }
    session.start();
    // Each line goes out as long after the one before it as it did (or at once, if waiting for
    // an answer took longer).
    let previous = [0, now()];
    for (const [at, line] of sends) {
        const word = line === null ? '' : commandWord(line);
        // Never start what a GUI would hold back while the engine searches.
        if (['position', 'go', 'setoption', 'ucinewgame', 'uci'].includes(word)) await session.idle();
        if (word === 'position') await session.settled();
        await session.sleep(previous[1] + (at - previous[0]) - now());
        previous = [at, now()];
        if (session.dead) break;
        if (line === null) session.closeInput();
        else session.send(line);
        if (word === 'uci') await session.engine.waitFor('uciok', 5000).catch(() => null);
    }
    await session.idle();
}

// --- The driver ----------------------------------------------------------------------------

function bookFiles(dir) {
    const books = [join(dir, 'missing.bin')];
    // A tiny book for the start position: one good move among entries an engine must refuse
    // (a move off the board's rules, a null move). Polyglot entries are big-endian.
    const entry = (move, weight) => {
        const b = Buffer.alloc(16);
        b.writeBigUInt64BE(0x463b96181691fc9cn, 0);
        b.writeUInt16BE(move, 8);
        b.writeUInt16BE(weight, 10);
        return b;
    };
    const e2 = 4 | (1 << 3);
    const square = (file, rank) => file | (rank << 3);
    writeFileSync(join(dir, 'start.bin'), Buffer.concat([entry(square(4, 3) | (e2 << 6), 1), entry(square(4, 4) | (e2 << 6), 100), entry(0, 50)]));
    books.push(join(dir, 'start.bin'));
    writeFileSync(join(dir, 'junk.bin'), Buffer.from('not a book at all, seventeen bytes'));
    books.push(join(dir, 'junk.bin'));
    // A real book from the test fixture, where the polyglot program is installed.
    const here = dirname(fileURLToPath(import.meta.url));
    const pgn = resolve(here, '..', 'tests', 'fixtures', 'book.pgn');
    for (const polyglot of ['polyglot', '/usr/games/polyglot']) {
        try {
            if (!existsSync(pgn)) break;
            execFileSync(polyglot, ['make-book', '-pgn', pgn, '-bin', join(dir, 'fixture.bin'), '-min-game', '1'], { cwd: dir, stdio: 'ignore' });
            books.push(join(dir, 'fixture.bin'));
            break;
        } catch {
            // not installed under this name
        }
    }
    return books;
}

function sessionSeed(seed, index) {
    return (Math.imul(seed >>> 0, 0x9e3779b1) ^ Math.imul(index + 1, 0x85ebca6b)) >>> 0;
}

async function main() {
    let flags;
    try {
        flags = parseFlags(process.argv.slice(2), FLAGS);
        if (flags.help) {
            console.log(USAGE);
            return 0;
        }
        for (const f of ['sessions', 'session']) intFlag(flags[f], f, { min: f === 'session' ? 0 : 1 });
        if (!(Number(flags['time-scale']) >= 1)) throw new UsageError(`--time-scale takes a number of at least 1, not "${flags['time-scale']}"`);
        scaleTimes(Number(flags['time-scale']));
        if (flags.minutes !== undefined && !(Number(flags.minutes) > 0)) throw new UsageError(`--minutes takes a positive number, not "${flags.minutes}"`);
        const given = ['minutes', 'sessions', 'session', 'replay'].filter((f) => flags[f] !== undefined);
        if (given.length > 1) throw new UsageError(`give one of --minutes, --sessions, --session, --replay, not ${given.join(' and ')}`);
    } catch (err) {
        if (!(err instanceof UsageError)) throw err;
        console.error(`stress: ${err.message}\n\n${USAGE}`);
        return 2;
    }
    const seed = intFlag(flags.seed, 'seed');
    const underWine = engineArgv(flags.engine)[0] === 'wine';
    if (flags['stderr-allow'] !== undefined) {
        try {
            new RegExp(flags['stderr-allow']);
        } catch (err) {
            console.error(`stress: --stderr-allow: ${err.message}`);
            return 2;
        }
    }
    const out = flags.transcripts ?? join(tmpdir(), `corvanth-stress-${seed}-${process.pid}`);
    mkdirSync(out, { recursive: true });
    const driver = {
        engineCommand: flags.engine,
        seed,
        skipKnown: flags['skip-known'],
        maxHash: intFlag(flags['max-hash'], 'max-hash', { min: 1 }),
        books: bookFiles(out),
        dir: out,
        syzygy: resolve(flags.syzygy),
        // Under wine the engine is a Windows program, and wine speaks on standard error.
        pathSeparator: underWine ? ';' : ':',
        stderrAllow: [PROBER_NOISE, ...(underWine ? [WINE_NOISE] : []), ...(flags['stderr-allow'] !== undefined ? [new RegExp(flags['stderr-allow'])] : [])],
    };
    const settings = `${flags['skip-known'] ? ' --skip-known' : ''}${flags['max-hash'] !== '1024' ? ` --max-hash ${flags['max-hash']}` : ''}${flags['time-scale'] !== '1' ? ` --time-scale ${flags['time-scale']}` : ''}`;
    const replayHint = (index) => `node bench/stress.mjs --engine ${JSON.stringify(flags.engine)} --seed ${seed} --session ${index}${settings}`;
    const began = now();
    const deadline = flags.minutes ? began + Number(flags.minutes) * 60000 : flags.sessions || flags.session !== undefined || flags.replay ? Infinity : began + 60000;
    const indices = flags.session !== undefined ? [Number(flags.session)] : null;
    const total = { sessions: 0, commands: 0, searches: 0, faults: 0, faulty: 0 };
    console.log(`stress: ${flags.engine}, seed ${seed}${flags['skip-known'] ? ', known faults skipped' : ''}${existsSync(driver.syzygy) ? '' : `; no tables at ${driver.syzygy}`}`);

    for (let i = 0; ; i++) {
        const index = indices ? indices[i] : i;
        if (index === undefined) break;
        if (flags.replay && i > 0) break;
        if (!indices && !flags.replay && (flags.sessions ? i >= Number(flags.sessions) : now() >= deadline)) break;
        const rng = makeRng(sessionSeed(seed, index));
        const session = new Session(driver, index, { crlf: !flags.replay && rng.chance(0.2) });
        try {
            if (flags.replay) await replay(session, flags.replay);
            else await new RandomSession(session, rng, driver).run();
            await session.finish();
        } catch (err) {
            session.fault(`driver error: ${err.stack ?? err}`);
            session.kill?.();
            clearInterval(session.ticker);
        }
        total.sessions++;
        total.commands += session.commands;
        total.searches += session.searches;
        if (flags.verbose) {
            console.log(`session ${index}: ${session.commands} commands, ${session.searches} searches, ${session.faults.length} faults${session.longSearches ? `, ${session.longSearches} long searches stopped` : ''}${session.games > 1 ? `, ${session.games} games in one process` : ''}${session.crlf ? ', CRLF' : ''}${session.chess960 ? ', Chess960' : ''}`);
        }
        if (session.faults.length) {
            total.faults += session.faults.length;
            total.faulty++;
            const file = join(out, `session-${index}.txt`);
            writeFileSync(file, session.transcript());
            for (const f of session.faults) console.log(`FAULT session ${index} at ${(f.at / 1000).toFixed(3)} s: ${f.message}`);
            console.log(`  transcript: ${file}`);
            console.log(`  again: ${flags.replay ? `node bench/stress.mjs --engine ${JSON.stringify(flags.engine)} --replay ${file}${settings}` : replayHint(index)}`);
            const first = session.faults[0].line;
            for (const [t, dir, text] of session.lines.slice(Math.max(0, first - 12), first + 1)) {
                console.log(`    +${t.toFixed(1)} ${dir} ${dir === '!' ? text : brief(text, 150)}`);
            }
        }
    }
    const seconds = (now() - began) / 1000;
    console.log(`stress: ${total.sessions} sessions, ${total.commands} commands (${total.searches} searches) in ${seconds.toFixed(0)} s; ${total.faults} faults in ${total.faulty} sessions`);
    return total.faults ? 1 : 0;
}

process.exitCode = await main();
