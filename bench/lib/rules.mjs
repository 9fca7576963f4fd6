// The referee of the bench tools: the rules of chess and Chess960 come from chessops; this file
// only speaks UCI move text and keeps a game's history for the draw rules.
import { Chess } from 'chessops/chess';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { makeSanAndPlay } from 'chessops/san';
import { kingCastlesTo, makeSquare, parseUci, squareRank } from 'chessops/util';

export const START_FEN = INITIAL_FEN;

const PROMOTIONS = ['q', 'r', 'b', 'n'];

// A position from FEN text (KQkq, Shredder or X-FEN castling letters); throws on a bad FEN.
export function positionFromFen(fen) {
    const setup = parseFen(fen.trim());
    if (setup.isErr) throw new Error(`bad FEN "${fen}": ${setup.error.message}`);
    const pos = Chess.fromSetup(setup.value);
    if (pos.isErr) throw new Error(`impossible position "${fen}": ${pos.error.message}`);
    return pos.value;
}

// The legal moves of a position as UCI text. Castling is written as the king's two-square step
// in standard chess and as the king taking its own rook in Chess960, as engines expect.
export function legalMoves(pos, chess960) {
    const moves = [];
    for (const [from, dests] of pos.allDests()) {
        const role = pos.board.getRole(from);
        for (const to of dests) {
            if (role === 'pawn' && (squareRank(to) === 0 || squareRank(to) === 7)) {
                for (const p of PROMOTIONS) moves.push(makeSquare(from) + makeSquare(to) + p);
            } else if (role === 'king' && pos.board[pos.turn].has(to)) {
                const side = to > from ? 'h' : 'a';
                moves.push(makeSquare(from) + makeSquare(chess960 ? to : kingCastlesTo(pos.turn, side)));
            } else {
                moves.push(makeSquare(from) + makeSquare(to));
            }
        }
    }
    return moves;
}

// Board, side to move, castling rights and an en-passant square only where a capture there is
// legal: two positions are the same for the repetition rule exactly when their keys are equal.
export function repetitionKey(pos) {
    return makeFen(pos.toSetup(), { epd: true });
}

export function fenOf(pos) {
    return makeFen(pos.toSetup());
}

// One game from a start position: the moves played, their SAN, and the count of each
// position for the repetition rule. With `light`, only the moves and the position are kept
// (no SAN, no repetition count), for the long random games of the stress driver.
export class Game {
    constructor(fen = START_FEN, { chess960 = false, light = false } = {}) {
        this.startFen = fen;
        this.chess960 = chess960;
        this.light = light;
        this.pos = positionFromFen(fen);
        this.moves = [];
        this.sans = [];
        this.seen = new Map(light ? [] : [[repetitionKey(this.pos), 1]]);
        this.legalCache = null;
    }

    get turn() {
        return this.pos.turn;
    }

    legal() {
        if (!this.legalCache) this.legalCache = legalMoves(this.pos, this.chess960);
        return this.legalCache;
    }

    isLegal(uci) {
        return this.legal().includes(uci);
    }

    // Plays a move given in this game's UCI text; false (and nothing played) when it is not legal.
    play(uci) {
        if (!this.isLegal(uci)) return false;
        const move = parseUci(uci);
        this.moves.push(uci);
        this.legalCache = null;
        if (this.light) {
            this.pos.play(move);
            return true;
        }
        this.sans.push(makeSanAndPlay(this.pos, move));
        const key = repetitionKey(this.pos);
        this.seen.set(key, (this.seen.get(key) || 0) + 1);
        return true;
    }

    fen() {
        return fenOf(this.pos);
    }

    // The legal moves once the given legal move is played, the game left as it is.
    legalAfter(uci) {
        const pos = this.pos.clone();
        pos.play(parseUci(uci));
        return legalMoves(pos, this.chess960);
    }

    pieceCount() {
        return this.pos.board.occupied.size();
    }

    // The place (0-based) of the first move of a line that is not legal where it comes, or -1.
    lineError(moves) {
        const pos = this.pos.clone();
        for (let i = 0; i < moves.length; i++) {
            if (!legalMoves(pos, this.chess960).includes(moves[i])) return i;
            pos.play(parseUci(moves[i]));
        }
        return -1;
    }

    // The `position` command for an engine, moves included.
    positionCommand() {
        const start = this.startFen === START_FEN ? 'startpos' : `fen ${this.startFen}`;
        return this.moves.length ? `position ${start} moves ${this.moves.join(' ')}` : `position ${start}`;
    }

    repetitions() {
        return this.light ? 1 : this.seen.get(repetitionKey(this.pos));
    }

    // { result, reason } once the rules end the game, otherwise null. Mate on the move that
    // completes the fifty moves or a repetition still wins.
    outcome() {
        const ctx = this.pos.ctx();
        if (!this.pos.hasDests(ctx)) {
            if (ctx.checkers.nonEmpty()) {
                return { result: this.pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
            }
            return { result: '1/2-1/2', reason: 'stalemate' };
        }
        if (this.pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
        if (this.pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'fifty-move rule' };
        if (this.repetitions() >= 3) return { result: '1/2-1/2', reason: 'threefold repetition' };
        return null;
    }
}

// The Chess960 start array number n (0-959, 518 is the standard array), as FEN.
export function chess960Fen(n) {
    const files = Array(8).fill(null);
    const free = () => files.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
    files[2 * (n % 4) + 1] = 'B';
    n = Math.floor(n / 4);
    files[2 * (n % 4)] = 'B';
    n = Math.floor(n / 4);
    files[free()[n % 6]] = 'Q';
    n = Math.floor(n / 6);
    const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][n];
    const rest = free();
    for (const k of knights) files[rest[k]] = 'N';
    const [r1, k, r2] = free();
    files[r1] = 'R';
    files[k] = 'K';
    files[r2] = 'R';
    const white = files.join('');
    return `${white.toLowerCase()}/pppppppp/8/8/8/8/PPPPPPPP/${white} w KQkq - 0 1`;
}

// A seeded generator of floats in [0, 1) (mulberry32), so that every random choice of the
// tools can be repeated from its seed.
export function makeRng(seed) {
    let a = seed >>> 0;
    const next = () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    next.int = (n) => Math.floor(next() * n); // 0 .. n-1
    next.pick = (list) => list[Math.floor(next() * list.length)];
    next.chance = (p) => next() < p;
    return next;
}

// Random legal plies from a start: the game stops early only where the side to move has none.
export function randomGame(rng, plies, { fen = START_FEN, chess960 = false, light = false } = {}) {
    const game = new Game(fen, { chess960, light });
    for (let i = 0; i < plies; i++) {
        const legal = game.legal();
        if (legal.length === 0) break;
        game.play(rng.pick(legal));
    }
    return game;
}

// Leaf count of the legal move tree, through the same move text as the games (so promotions and
// both castling notations are counted as the engines write them).
export function perft(pos, depth, chess960) {
    if (depth === 0) return 1;
    const moves = legalMoves(pos, chess960);
    if (depth === 1) return moves.length;
    let n = 0;
    for (const uci of moves) {
        const child = pos.clone();
        child.play(parseUci(uci));
        n += perft(child, depth - 1, chess960);
    }
    return n;
}
