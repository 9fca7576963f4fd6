import assert from 'node:assert/strict';
import { test } from 'node:test';
import { fenRefusal, parseInfo, positionVerdict } from '../lib/protocol.mjs';

test('a FEN is refused exactly when it cannot be read or no game reaches it', () => {
    const cases = [
        ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', null],
        ['4k3/8/8/8/8/8/4q3/4K3 w - - 0 1', null], // the side to move in check
        ['QQQQQQQQ/Q7/7k/8/8/8/8/RRBBNN1K b - - 0 1', null], // 16 white pieces, eight promoted
        ['4k3/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1', null], // eight pawns
        ['4k3/8/8/8/8/8/4Q3/4K3 w - - 0 1', 'the side not to move in check'],
        ['8/8/8/8/8/8/8/Kk6 b - - 0 1', 'the side not to move in check'],
        ['QQQQQQQQ/QQ6/7k/8/8/8/8/RRBBNN1K b - - 0 1', '17 white pieces'],
        ['QQQk4/8/8/8/8/8/PPPPPPPP/4K3 w - - 0 1', '2 promoted white pieces and 8 pawns'],
        ['4k3/nnn5/8/8/8/8/8/4K3 w - - 0 1', null], // a third knight, with every pawn gone
        ['4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1', '9 black pawns'],
        ['4k2P/8/8/8/8/8/8/4K3 w - - 0 1', 'a pawn on the first or last rank'],
        ['8/8/8/8/8/8/8/4K3 w - - 0 1', '0 black kings'],
        ['4k3/8/8/8/8/8/8/3KK3 w - - 0 1', '2 white kings'],
        ['8/8/8/8/8/8/8/8 w - - 0 1', '0 white kings'],
        ['4k3/8/8/8/8/8/8/4K3 x - - 0 1', 'the side to move "x"'],
        ['4k3/8/8/8/8/8/8/4K3', 'the side to move ""'],
        ['4k3/8/8/8/8/8/4K3 w - - 0 1', '7 ranks'],
        ['4k3/8/8/8/8/8/8/4K4 w - - 0 1', 'rank 1 has 9 squares'],
        ['4k3/8/8/8/8/8/8/4K2X w - - 0 1', 'the character "X"'],
    ];
    for (const [fen, why] of cases) assert.equal(fenRefusal(fen), why, fen);
    // The moves of a refused FEN do not matter; a rank too short is left to the rules library.
    assert.deepEqual(positionVerdict('position fen 8/8/8/8/8/8/8/4K3 w - - 0 1 moves e1e2', false), { refused: '0 black kings' });
    assert.equal(positionVerdict('position fen 4k/8/8/8/8/8/8/4K3 w - - 0 1', false), null);
    assert.equal(positionVerdict('position startpos moves e2e4 e7e5', false).game.fen(),
        'rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2');
});

test('info lines are read field by field, and what is not well formed is named', () => {
    const good = parseInfo('info depth 9 seldepth 14 multipv 2 score mate -3 upperbound time 5 nodes 100 hashfull 3 tbhits 0 pv e2e4 e7e5');
    assert.deepEqual(good, {
        errors: [], depth: 9, seldepth: 14, multipv: 2, score: { kind: 'mate', value: -3, bound: 'upperbound' },
        time: 5, nodes: 100, hashfull: 3, tbhits: 0, pv: ['e2e4', 'e7e5'],
    });
    assert.deepEqual(parseInfo('info string depth 3 is only text'), { errors: [], string: 'depth 3 is only text' });
    assert.deepEqual(parseInfo('info depth -1 score 12 nodes 7 nodes 8 colour red').errors, [
        'depth "-1" is not a count', 'score neither cp nor mate', 'unknown field "12"', 'nodes given twice', 'unknown field "colour"',
        'unknown field "red"',
    ]);
});
