// Reading the commands of a UCI session back: what a go asks for, the game a position sets up.
import { Game, START_FEN } from './rules.mjs';

// The parameters of a go line, read the way GUIs write them.
export function parseGo(text) {
    const words = text.trim().split(/\s+/).slice(1);
    const p = { words };
    for (let i = 0; i < words.length; i++) {
        const w = words[i];
        if (w === 'infinite' || w === 'ponder') p[w] = true;
        else if (w === 'searchmoves') {
            p.searchmoves = words.slice(i + 1);
            break;
        } else if (['wtime', 'btime', 'winc', 'binc', 'movestogo', 'depth', 'nodes', 'mate', 'movetime'].includes(w)) {
            const v = Number.parseInt(words[i + 1], 10);
            p[w] = Number.isNaN(v) ? 0 : v;
            i++;
        }
    }
    return p;
}

// Why an engine refuses a FEN: a text it cannot read (ranks, characters, side to move) or a
// position that cannot arise in a game (not one king of each colour, the side not to move in
// check, more than 16 pieces or 8 pawns of a colour, more pieces beyond the first set than
// missing pawns could have become, a pawn on the first or last rank). Null
// when it must take it; a rank of fewer than eight squares is left to the rules library.
export function fenRefusal(fen) {
    const [placement = '', side] = fen.trim().split(/\s+/);
    const ranks = placement.split('/');
    if (ranks.length !== 8) return `${ranks.length} ranks`;
    const count = { white: { all: 0 }, black: { all: 0 } };
    let backRankPawn = false;
    for (const [i, rank] of ranks.entries()) {
        let squares = 0;
        for (const c of rank) {
            if (/[1-8]/.test(c)) {
                squares += Number(c);
                continue;
            }
            if (!/[pnbrqk]/i.test(c)) return `the character "${c}"`;
            squares++;
            const colour = count[c === c.toUpperCase() ? 'white' : 'black'];
            const kind = c.toLowerCase();
            colour.all++;
            colour[kind] = (colour[kind] ?? 0) + 1;
            if (kind === 'p' && (i === 0 || i === 7)) backRankPawn = true;
        }
        if (squares > 8) return `rank ${8 - i} has ${squares} squares`;
    }
    if (side !== 'w' && side !== 'b') return `the side to move "${side ?? ''}"`;
    for (const [name, c] of Object.entries(count)) {
        const [kings = 0, pawns = 0] = [c.k, c.p];
        if (kings !== 1) return `${kings} ${name} kings`;
        if (c.all > 16) return `${c.all} ${name} pieces`;
        if (pawns > 8) return `${pawns} ${name} pawns`;
        const promoted = [['q', 1], ['r', 2], ['b', 2], ['n', 2]].reduce((n, [kind, first]) => n + Math.max(0, (c[kind] ?? 0) - first), 0);
        if (promoted > 8 - pawns) return `${promoted} promoted ${name} pieces and ${pawns} pawns`;
    }
    if (backRankPawn) return 'a pawn on the first or last rank';
    try {
        new Game(fen, { light: true });
    } catch (err) {
        if (/OPPOSITE_CHECK/.test(err.message)) return 'the side not to move in check';
    }
    return null;
}

// What a position command leaves: { game } when the engine must take it, { refused: why } when
// it must refuse it, null when the driver cannot tell.
export function positionVerdict(text, chess960) {
    const m = /^position\s+fen\s+(.*?)(?:\s+moves(?:\s.*)?)?$/.exec(text.trim());
    const refused = m ? fenRefusal(m[1]) : null;
    if (refused) return { refused };
    const game = parsePosition(text, chess960);
    return game ? { game } : null;
}

// A position command read back: the game it sets up, or null when it cannot be read.
export function parsePosition(text, chess960) {
    const m = /^position\s+(startpos|fen\s+(\S+\s+\S+\s+\S+\s+\S+(?:\s+\d+\s+\d+)?))(?:\s+moves\s*(.*))?$/.exec(text.trim());
    if (!m) return null;
    try {
        const game = new Game(m[2] ?? START_FEN, { chess960, light: true });
        for (const move of (m[3] ?? '').split(/\s+/).filter(Boolean)) if (!game.play(move)) return null;
        return game;
    } catch {
        return null;
    }
}

const INFO_COUNTS = ['depth', 'seldepth', 'time', 'nodes', 'multipv', 'currmovenumber', 'hashfull', 'nps', 'tbhits',
    'sbhits', 'cpuload'];
const INFO_LINES = ['pv', 'refutation', 'currline'];
const INFO_FIELDS = new Set([...INFO_COUNTS, ...INFO_LINES, 'score', 'currmove', 'wdl', 'string']);

// An info line read into its fields (counts as numbers, score as { kind, value, bound }, lines
// as move lists, string as its text), with `errors` for what is not well formed.
export function parseInfo(text) {
    const words = text.trim().split(/\s+/).slice(1);
    const info = { errors: [] };
    const count = (w) => /^\d+$/.test(w ?? '');
    for (let i = 0; i < words.length;) {
        const w = words[i++];
        if (w === 'string') {
            info.string = words.slice(i).join(' ');
            break;
        }
        if (!INFO_FIELDS.has(w)) {
            info.errors.push(`unknown field "${w}"`);
            continue;
        }
        if (w in info) info.errors.push(`${w} given twice`);
        if (INFO_COUNTS.includes(w)) {
            const v = words[i++];
            if (count(v)) info[w] = Number(v);
            else info.errors.push(`${w} "${v ?? ''}" is not a count`);
        } else if (w === 'score') {
            // What is not part of a well-formed score is read as the field it may be.
            const kind = words[i] === 'cp' || words[i] === 'mate' ? words[i++] : null;
            const v = kind && /^-?\d+$/.test(words[i] ?? '') ? words[i++] : null;
            if (v === null) {
                info.errors.push(`score ${kind ? `${kind} without a number` : 'neither cp nor mate'}`);
                continue;
            }
            info.score = { kind, value: Number(v), bound: null };
            if (words[i] === 'lowerbound' || words[i] === 'upperbound') info.score.bound = words[i++];
        } else if (w === 'wdl') {
            const v = words.slice(i, i + 3);
            i += 3;
            if (v.length === 3 && v.every(count)) info.wdl = v.map(Number);
            else info.errors.push(`wdl "${v.join(' ')}" is not three counts`);
        } else if (w === 'currmove') {
            info.currmove = words[i++] ?? '';
        } else {
            const moves = [];
            while (i < words.length && !INFO_FIELDS.has(words[i])) moves.push(words[i++]);
            info[w] = moves;
        }
    }
    return info;
}
