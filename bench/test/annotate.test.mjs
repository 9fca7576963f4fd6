// The PGN that `corvanth-tools annotate` writes, read by chessops as the page and other programs
// read it: every game starts, every move of the main lines and the variations is legal SAN, and
// every move of a main line carries an evaluation. Needs the native build (build/corvanth-tools).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parsePgn, parseComment, startingPosition, walk } from 'chessops/pgn';
import { parseSan } from 'chessops/san';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const tools = join(root, 'build', 'corvanth-tools');
const fixture = join(root, 'tests', 'fixtures', 'annotate.pgn');

function annotate(args) {
    try {
        return execFileSync(tools, ['annotate', fixture, ...args], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    } catch (err) {
        // The fixture's game with an illegal move is left out with status 1; the rest is written.
        if (err.status === 1) return err.stdout;
        throw err;
    }
}

test('chessops reads every game and move annotate writes', { skip: !existsSync(tools) && 'no native build' }, () => {
    for (const args of [['--nodes', '3000'], ['--nodes', '3000', '--multipv', '3']]) {
        const games = parsePgn(annotate(args));
        assert.equal(games.length, 5, args.join(' '));
        for (const game of games) {
            const start = startingPosition(game.headers).unwrap();
            let moves = 0;
            walk(game.moves, start, (pos, node) => {
                const move = parseSan(pos, node.san);
                assert.ok(move, `${game.headers.get('Event')}: ${node.san} in ${args.join(' ')}`);
                pos.play(move);
                moves++;
            });
            assert.ok(moves > 0);
            for (const node of game.moves.mainline()) {
                const comment = parseComment((node.comments ?? []).join(' '));
                // A mate on the board is the one move without an evaluation.
                if (!node.san.endsWith('#')) assert.ok(comment.evaluation, `${node.san} has no [%eval]`);
            }
        }
    }
});
