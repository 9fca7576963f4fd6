import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Game, START_FEN, chess960Fen, perft, positionFromFen } from '../lib/rules.mjs';

// Plays the moves; returns the ply at which the rules ended the game and how.
function playOut(fen, moves, chess960 = false) {
    const game = new Game(fen, { chess960 });
    for (const [i, m] of moves.entries()) {
        assert.ok(game.play(m), `move ${i + 1} (${m}) should be legal`);
        const end = game.outcome();
        if (end) return { ply: i + 1, ...end };
    }
    return null;
}

const SHUFFLE_WHITE_KNIGHT = ['g1f3', 'b8c6', 'f3g1', 'c6b8'];

test('repetition: an en-passant square counts only where the capture is legal', () => {
    const cases = [
        {
            // After 1. e4 the e3 square cannot be taken (no black pawn beside e4), so the position
            // after 1. e4 is the same as after each knight round trip: the third time is ply 9
            // (ply 10, were the square kept).
            name: 'double step that no pawn can take',
            fen: START_FEN,
            moves: ['e2e4', ...Array(3).fill(['g8f6', 'g1f3', 'f6g8', 'f3g1']).flat()],
            ply: 9,
        },
        {
            // After 2... d5 white can take on d6, so that position is not the one the knights
            // come back to: the position after 3. Nf3 is the first to be seen three times (ply
            // 13), not the one before it (ply 12, were the square ignored).
            name: 'double step that a pawn can take',
            fen: START_FEN,
            moves: ['e2e4', 'g8f6', 'e4e5', 'd7d5', ...Array(3).fill(SHUFFLE_WHITE_KNIGHT).flat()],
            ply: 13,
        },
        {
            // e5xd6 would leave both pawns off the fifth rank and the king open to the rook; kept,
            // the square would make the draw come a ply later.
            name: 'capture that would expose the king',
            fen: '8/3p4/8/r3P2K/8/8/8/k7 b - - 0 1',
            moves: ['d7d5', ...Array(3).fill(['h5h6', 'a1b1', 'h6h5', 'b1a1']).flat()],
            ply: 9,
        },
    ];
    for (const c of cases) {
        const end = playOut(c.fen, c.moves);
        assert.deepEqual(end, { ply: c.ply, result: '1/2-1/2', reason: 'threefold repetition' }, c.name);
    }
});

test('game ends: mate, stalemate, material, fifty moves, and mate beats the fifty-move count', () => {
    const cases = [
        { fen: START_FEN, moves: ['f2f3', 'e7e5', 'g2g4', 'd8h4'], end: ['0-1', 'checkmate'] },
        { fen: '7k/5Q2/6K1/8/8/8/8/8 w - - 0 1', moves: ['g6h6'], end: ['1/2-1/2', 'stalemate'] },
        { fen: '7k/8/8/8/8/8/1r6/K1B5 w - - 0 1', moves: ['a1b2'], end: ['1/2-1/2', 'insufficient material'] },
        { fen: '7k/8/6K1/8/8/8/8/b3B3 w - - 0 1', moves: ['e1b4'], end: ['1/2-1/2', 'insufficient material'] },
        { fen: '7k/8/6K1/8/8/8/8/1R6 w - - 99 80', moves: ['b1b2'], end: ['1/2-1/2', 'fifty-move rule'] },
        { fen: '7k/8/6K1/8/8/8/8/1R6 w - - 99 80', moves: ['b1b8'], end: ['1-0', 'checkmate'] },
        { fen: '7k/8/6K1/8/8/8/8/1R6 w - - 98 80', moves: ['b1b2'], end: null },
        // Knight and king against a rook and king can still be mated: the game goes on.
        { fen: '7k/8/6K1/8/8/8/8/1r3N2 w - - 0 1', moves: ['f1e3'], end: null },
    ];
    for (const c of cases) {
        const end = playOut(c.fen, c.moves);
        const expected = c.end && { ply: c.moves.length, result: c.end[0], reason: c.end[1] };
        assert.deepEqual(end, expected, `${c.fen} ${c.moves.join(' ')}`);
    }
});

test('move text: castling and promotions as engines write them, illegal moves refused', () => {
    const castle = 'r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1';
    const standard = new Game(castle);
    assert.ok(standard.isLegal('e1g1') && standard.isLegal('e1c1'));
    assert.ok(!standard.isLegal('e1h1'));
    const fischer = new Game(castle, { chess960: true });
    assert.ok(fischer.isLegal('e1h1') && fischer.isLegal('e1a1'));
    assert.ok(!fischer.isLegal('e1g1'));
    // A king already on its castling square castles onto its rook's square only in Chess960.
    const g1 = new Game('1r4kr/8/8/8/8/8/8/1R4KR w BHbh - 0 1', { chess960: true });
    assert.ok(g1.play('g1h1'));
    assert.equal(g1.fen(), '1r4kr/8/8/8/8/8/8/1R3RK1 b kq - 1 1');

    const promote = new Game('8/P6k/8/8/8/8/8/K7 w - - 0 1');
    for (const m of ['a7a8q', 'a7a8r', 'a7a8b', 'a7a8n']) assert.ok(promote.isLegal(m), m);
    assert.ok(!promote.isLegal('a7a8') && !promote.isLegal('a7a8k'));

    const game = new Game();
    for (const m of ['e2e5', 'e7e5', '0000', 'e1g1', 'E2E4', 'e2e4 ']) assert.equal(game.play(m), false, m);
    assert.deepEqual(game.moves, []);
    assert.ok(game.play('e2e4') && game.play('e7e5') && game.play('g1f3'));
    assert.deepEqual(game.sans, ['e4', 'e5', 'Nf3']);
    assert.equal(game.positionCommand(), 'position startpos moves e2e4 e7e5 g1f3');
});

test('perft through the move text matches the published counts', () => {
    const cases = [
        // Castling both ways, promotions with and without capture, en passant.
        ['r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1', false, 2, 2039],
        ['r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w HAha - 0 1', true, 2, 2039],
        ['n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1', false, 3, 9483],
        ['bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9', true, 3, 12189],
    ];
    for (const [fen, chess960, depth, count] of cases) {
        assert.equal(perft(positionFromFen(fen), depth, chess960), count, fen);
    }
});

test('Chess960 start arrays', () => {
    assert.equal(chess960Fen(518), START_FEN);
    const arrays = new Set();
    for (let n = 0; n < 960; n++) {
        const back = chess960Fen(n).split('/')[7].split(' ')[0];
        arrays.add(back);
        // Bishops on both colours, the king between the rooks.
        assert.equal((back.indexOf('B') + back.lastIndexOf('B')) % 2, 1, back);
        assert.ok(back.indexOf('R') < back.indexOf('K') && back.indexOf('K') < back.lastIndexOf('R'), back);
        positionFromFen(chess960Fen(n));
    }
    assert.equal(arrays.size, 960);
});
