#!/usr/bin/env node
// Perft by the bench's rules library, to check the engine's counts:
//   node bench/perft.mjs FEN DEPTH [--chess960]     (FEN may be "startpos")
import { START_FEN, perft, positionFromFen } from './lib/rules.mjs';

const args = process.argv.slice(2);
const chess960 = args.includes('--chess960');
const [fen, depth] = args.filter((a) => a !== '--chess960');
if (!fen || !/^\d+$/.test(depth || '')) {
    console.error('usage: node bench/perft.mjs FEN DEPTH [--chess960]');
    process.exit(2);
}
try {
    const pos = positionFromFen(fen === 'startpos' ? START_FEN : fen);
    console.log(perft(pos, Number(depth), chess960));
} catch (err) {
    console.error(err.message);
    process.exit(1);
}
