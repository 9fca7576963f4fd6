// Game review: the games of a PGN text, their evaluations and marks (read from the comments
// and NAGs that `corvanth-tools annotate` and the servers write, or found by the engine here),
// judged as the command line judges them.
import { parseComment, parsePgn, startingPosition } from 'chessops/pgn';
import { makeFen } from 'chessops/fen';
import { makeSanAndPlay, parseSan } from 'chessops/san';
import { makeUci } from 'chessops/util';

// Marks by the expected score a move loses against the engine's best move, the command line's.
export const JUDGEMENTS = [
  { loss: 0.15, nag: 4, mark: '??', name: 'Blunder' },
  { loss: 0.10, nag: 2, mark: '?', name: 'Mistake' },
  { loss: 0.05, nag: 6, mark: '?!', name: 'Inaccuracy' },
];
const MARK_OF_NAG = { 1: '!', 2: '?', 3: '!!', 4: '??', 5: '!?', 6: '?!' };

// The win-rate model of the engine's own games (src/eval/winrate.cpp, fitted by
// bench/fit_winrate.py): a logistic of the score whose middle and width depend on the material.
const WIN_A = [521.9361, -1689.5880, 2009.5003, -744.8766];
const WIN_B = [151.2294, -389.4733, 551.9299, -203.9491];
const cubic = (c, x) => ((c[3] * x + c[2]) * x + c[1]) * x + c[0];

// Pawn 1, knight and bishop 3, rook 5, queen 9, both sides, from a FEN's board.
export function materialOfFen(fen) {
  const values = { p: 1, n: 3, b: 3, r: 5, q: 9 };
  let sum = 0;
  for (const c of fen.split(' ')[0]) sum += values[c.toLowerCase()] || 0;
  return sum;
}

// Evaluations are { kind: 'cp' | 'mate', value } for white; mate values are moves to mate.
// White's expected score (win and half the draws), as the command line reckons it.
export function expectedScore(ev, material = 78) {
  if (ev.kind === 'mate') return ev.value > 0 ? 1 : 0;
  const x = Math.min(Math.max(material, 6), 78) / 58;
  const a = cubic(WIN_A, x);
  const b = cubic(WIN_B, x);
  const perMille = (p) => Math.round(1000 * p);
  const win = perMille(1 / (1 + Math.exp(-(ev.value - a) / b)));
  const loss = perMille(1 / (1 + Math.exp(-(-ev.value - a) / b)));
  const tails = Math.min(win + loss, 1000);
  return (Math.min(win, tails) * 2 + (1000 - tails)) / 2000;
}

export function evalText(ev) {
  if (!ev) return '';
  if (ev.kind === 'mate') return `#${ev.value}`;
  return (ev.value > 0 ? '+' : '') + (ev.value / 100).toFixed(2);
}

export function gameTitle(game, index) {
  const h = game.headers;
  const names = `${h.get('White') || '?'} – ${h.get('Black') || '?'}`;
  const event = h.get('Event');
  return `${index + 1}. ${names}${event && event !== '?' ? ` (${event})` : ''}`;
}

export function readGames(text) {
  return parsePgn(text, () => new Map()).filter((g) => g.headers.size || g.moves.children.length);
}

function commentEval(node) {
  const comment = parseComment((node.comments || []).join(' '));
  const ev = comment.evaluation;
  if (!ev) return null;
  if ('mate' in ev) return { kind: 'mate', value: ev.mate };
  return { kind: 'cp', value: Math.round(ev.pawns * 100) };
}

// The main line of a game with what its comments say: per ply the move, the evaluation after
// it, its mark and the better move given as the first variation of a marked move. Stops at
// the first move that is not legal.
export function reviewOfGame(game) {
  const start = startingPosition(game.headers);
  if (start.isErr) return { error: 'not a legal start position' };
  const pos = start.value;
  const review = { startFen: makeFen(pos.toSetup()), plies: [], error: '' };
  let parent = game.moves;
  while (parent.children.length) {
    const node = parent.children[0];
    const move = parseSan(pos, node.data.san);
    if (!move) {
      review.error = `stopped at ${node.data.san}: not a legal move`;
      break;
    }
    const before = pos.clone();
    const ply = { uci: makeUci(move), san: makeSanAndPlay(pos, move), fen: makeFen(pos.toSetup()), turn: before.turn };
    ply.eval = commentEval(node.data);
    const nags = node.data.nags || [];
    const mark = nags.find((n) => MARK_OF_NAG[n]);
    if (mark) ply.mark = MARK_OF_NAG[mark];
    const alternative = parent.children[1];
    if (alternative && [2, 4, 6].includes(mark)) {
      const better = parseSan(before, alternative.data.san);
      if (better) ply.better = { uci: makeUci(better), san: makeSanAndPlay(before.clone(), better) };
    }
    review.plies.push(ply);
    parent = node;
  }
  review.evaluated = review.plies.length > 0 && review.plies.every((p, i) => p.eval || (i === review.plies.length - 1 && p.san.endsWith('#')));
  return review;
}

// Marks from the engine's results: results[k] is { eval, material, best } of the position before ply k
// (results[n] the last position's), evaluations for white.
export function judge(review, results) {
  review.plies.forEach((ply, k) => {
    const before = results[k];
    const after = results[k + 1];
    ply.eval = after ? after.eval : ply.eval;
    delete ply.mark;
    delete ply.better;
    if (!before || !after || !before.best || before.best.uci === ply.uci) return;
    const sign = ply.turn === 'white' ? 1 : -1;
    const forMover = (r) => (sign > 0 ? expectedScore(r.eval, r.material) : 1 - expectedScore(r.eval, r.material));
    const loss = forMover(before) - forMover(after);
    const j = JUDGEMENTS.find((x) => loss >= x.loss);
    if (!j) return;
    ply.mark = j.mark;
    ply.better = before.best;
  });
  review.evaluated = true;
}

// The evaluation graph: White's expected score after each ply, 0 at the bottom.
export function graphPoints(review, width, height) {
  const n = review.plies.length;
  const points = [{ x: 0, y: height / 2 }];
  review.plies.forEach((ply, k) => {
    const share = ply.eval ? expectedScore(ply.eval, materialOfFen(ply.fen)) : ply.san.endsWith('#') ? (ply.turn === 'white' ? 1 : 0) : 0.5;
    points.push({ x: ((k + 1) * width) / Math.max(n, 1), y: height * (1 - share) });
  });
  return points;
}
