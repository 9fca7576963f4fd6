// The page: a board to play Corvanth or to analyse with it. Rules, SAN, FEN and PGN come from
// chessops, the board from chessground, the engine from a Web Worker (engine.js).
import { Chessground } from 'chessground';
import { Chess, castlingSide } from 'chessops/chess';
import { chessgroundDests } from 'chessops/compat';
import { INITIAL_FEN, makeFen, parseFen } from 'chessops/fen';
import { defaultGame, extend, makePgn, parsePgn, setStartingPosition, startingPosition } from 'chessops/pgn';
import { makeSan, makeSanAndPlay, parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, makeUci, opposite, parseSquare, parseUci } from 'chessops/util';
import 'chessground/assets/chessground.base.css';
import 'chessground/assets/chessground.brown.css';
import 'chessground/assets/chessground.cburnett.css';
import './style.css';
import { Engine, parseInfo } from './engine.js';
import { JUDGEMENTS, evalText, gameTitle, graphPoints, judge, materialOfFen, readGames, reviewOfGame } from './review.js';

// Playing strengths offered in play mode: the UCI options each one sets before the engine
// moves. Full strength turns the limit off, so that a player can go back to it mid-game.
const LEVELS = [
  { name: 'Full strength', options: { UCI_LimitStrength: 'false' } },
  ...[2000, 1800, 1600, 1400, 1200, 1000, 800, 600].map((elo) => ({
    name: `Elo ${elo}`,
    options: { UCI_LimitStrength: 'true', UCI_Elo: String(elo) },
  })),
];

const $ = (id) => document.getElementById(id);

const game = {
  startFen: INITIAL_FEN,
  moves: [],   // UCI texts from the start position
  sans: [],
  view: null,  // the plies shown when stepping back through the game; null: all
};

// The plies on the board: all of them, or fewer while stepping back through the game.
function shownPlies() {
  return mode !== 'review' && game.view !== null ? Math.min(game.view, game.moves.length) : game.moves.length;
}
let mode = 'play';
let orientation = 'white';
let analysing = false;
let lines = [];        // the current analysis, by multipv number
let analysisFen = '';  // the position the lines belong to
let analysisPos = null;  // the same as a position: the board's, or its threat position
let analysisThreat = false;  // the lines are the opponent's threats
let engineReady = false;
let playToken = 0;     // a new position cancels the engine's pending move

function startPosition() {
  return Chess.fromSetup(parseFen(game.startFen).unwrap()).unwrap();
}

function currentPosition() {
  const pos = startPosition();
  for (const uci of game.moves.slice(0, shownPlies())) pos.play(parseUci(uci));
  return pos;
}

function engineColor() {
  return $('engine-side').value;
}

// --- engine ---------------------------------------------------------------------------------

// The engine's lines, ours marked with '>': the last few thousand, the last 300 shown.
const logLines = [];
self.corvanthLog = logLines;
function showLog() {
  $('log-lines').textContent = logLines.slice(-300).join('\n');
}
function log(line, direction) {
  // How long the engine took to answer, from the moment the page was opened.
  if (line === 'uciok' && !document.body.dataset.uciokMs) document.body.dataset.uciokMs = String(Math.round(performance.now()));
  logLines.push(direction === 'out' ? `> ${line}` : line);
  if (logLines.length > 5000) logLines.splice(0, 1000);
  if ($('log').open || direction === 'error') showLog();
  if (direction === 'error') setStatus(`Engine error: ${line}`);
}
$('log').addEventListener('toggle', showLog);

// The engine's search threads share memory, which a browser grants only to a page that is
// cross-origin isolated: sent by a server with two headers, over HTTPS or from this machine.
// Without it the engine cannot even load (SharedArrayBuffer is not defined), so the page says
// what to do instead.
const HEADERS = '<code>Cross-Origin-Opener-Policy: same-origin</code> and ' +
  '<code>Cross-Origin-Embedder-Policy: require-corp</code>';
const SERVE = 'Serve it with <code>node web/server.mjs</code> (or <code>npm start</code> in ' +
  '<code>web/</code>) and open <code>http://127.0.0.1:8080/</code>';
function servingProblem() {
  if (location.protocol === 'file:') {
    return 'The engine cannot start in a page opened from a file: it needs a web server that ' +
      `sends ${HEADERS}. ${SERVE}.`;
  }
  if (!self.isSecureContext) {
    return 'The engine cannot start: a browser shares memory with a page only over HTTPS or ' +
      `from this machine (localhost), not over plain HTTP from another one. ${SERVE}, or serve ` +
      `it over HTTPS with ${HEADERS}.`;
  }
  if (!self.crossOriginIsolated || typeof SharedArrayBuffer === 'undefined') {
    return `The engine cannot start: this server does not send ${HEADERS}, without which the ` +
      `browser gives the page no shared memory. ${SERVE}, or make your server send both headers.`;
  }
  return '';
}
const problem = servingProblem();
const engine = new Engine(problem ? null : 'corvanth.js', log);
const waitingText = () => (problem ? 'No engine: see the note below' : 'Loading the engine…');

function positionCommand() {
  const start = game.startFen === INITIAL_FEN ? 'startpos' : `fen ${game.startFen}`;
  const moves = game.moves.slice(0, shownPlies());
  return moves.length ? `position ${start} moves ${moves.join(' ')}` : `position ${start}`;
}

function applyLevel() {
  const level = LEVELS[Number($('level').value) || 0];
  for (const [name, value] of Object.entries(level.options)) engine.setOption(name, value);
}

// --- board ----------------------------------------------------------------------------------

const ground = Chessground($('board'), {
  animation: { duration: 150 },
  movable: { free: false, showDests: true, events: { after: userMove } },
  premovable: { enabled: false },
  draggable: { showGhost: true },
});

function userCanMove(pos) {
  if (pos.isEnd()) return undefined;
  if (mode === 'analyse') return 'both';
  // A game against the engine goes on from its last move only.
  if (game.view !== null) return undefined;
  return pos.turn === engineColor() ? undefined : pos.turn;
}

function lastMoveSquares() {
  const shown = shownPlies();
  if (!shown) return undefined;
  const move = parseUci(game.moves[shown - 1]);
  return [makeSquare(move.from), makeSquare(move.to)];
}

function refresh() {
  if (mode === 'review') return showReviewPosition();
  const pos = currentPosition();
  const fen = makeFen(pos.toSetup());
  ground.set({
    fen,
    orientation,
    turnColor: pos.turn,
    lastMove: lastMoveSquares(),
    check: pos.isCheck() ? pos.turn : false,
    movable: { color: userCanMove(pos), dests: chessgroundDests(pos) },
  });
  $('fen').value = fen;
  $('pgn').value = pgnText();
  renderMoves();
  document.body.dataset.plies = String(game.moves.length);
  document.body.dataset.shown = String(shownPlies());
  return pos;
}

function renderMoves() {
  const list = $('moves');
  list.textContent = '';
  const shown = shownPlies();
  for (let i = 0; i < game.sans.length; i += 2) {
    const item = document.createElement('li');
    for (let k = i; k < Math.min(i + 2, game.sans.length); k++) {
      // A move is a button that shows the position after it.
      const move = document.createElement('button');
      move.type = 'button';
      move.className = 'move';
      move.textContent = game.sans[k];
      move.dataset.ply = String(k + 1);
      if (k + 1 === shown) move.classList.add('current');
      move.addEventListener('click', () => showPly(k + 1));
      item.append(move, ' ');
    }
    list.appendChild(item);
  }
  if (shown === game.moves.length) list.scrollTop = list.scrollHeight;
}

function outcomeText(pos) {
  const outcome = pos.outcome();
  if (!outcome) return '';
  if (!outcome.winner) return pos.isStalemate() ? 'Stalemate: draw' : 'Draw';
  return `Checkmate: ${outcome.winner === 'white' ? 'White' : 'Black'} wins`;
}

function resultText(pos) {
  const outcome = pos.outcome();
  if (!outcome) return '*';
  return outcome.winner === 'white' ? '1-0' : outcome.winner === 'black' ? '0-1' : '1/2-1/2';
}

function pgnText() {
  const g = defaultGame();
  g.headers.set('Event', mode === 'play' ? 'Game against Corvanth' : 'Analysis');
  g.headers.set('Site', 'Corvanth in the browser');
  g.headers.set('Date', new Date().toISOString().slice(0, 10).replace(/-/g, '.'));
  if (mode === 'play') {
    g.headers.set('White', engineColor() === 'white' ? 'Corvanth' : 'You');
    g.headers.set('Black', engineColor() === 'black' ? 'Corvanth' : 'You');
  }
  if (game.startFen !== INITIAL_FEN) setStartingPosition(g.headers, startPosition());
  g.headers.set('Result', resultText(currentPosition()));
  extend(g.moves, game.sans.map((san) => ({ san })));
  return makePgn(g);
}

// --- moves ----------------------------------------------------------------------------------

// The engine's move text: castling as the king's own step (e1g1), not onto the rook.
function engineUci(pos, move) {
  const side = castlingSide(pos, move);
  return side ? makeSquare(move.from) + makeSquare(kingCastlesTo(pos.turn, side)) : makeUci(move);
}

function play(move) {
  const pos = currentPosition();
  if (!pos.isLegal(move)) return false;
  // A move played on a position stepped back to replaces the rest of the game.
  const shown = shownPlies();
  game.moves.length = shown;
  game.sans.length = shown;
  game.view = null;
  game.sans.push(makeSan(pos, move));
  game.moves.push(engineUci(pos, move));
  return true;
}

function userMove(orig, dest) {
  const pos = currentPosition();
  const from = parseSquare(orig);
  const to = parseSquare(dest);
  const piece = pos.board.get(from);
  const move = { from, to };
  if (piece && piece.role === 'pawn' && (to >> 3 === 7 || to >> 3 === 0)) move.promotion = $('promotion').value;
  if (!play(move)) {
    refresh();
    return;
  }
  positionChanged();
}

// Whatever changed the position: the engine answers, analyses it, or the game is over.
function positionChanged() {
  playToken++;
  if (mode === 'review') {
    refresh();
    return;
  }
  const pos = refresh();
  if (mode === 'analyse') {
    if (analysing) analyse();
    else showLines();
    setStatus(outcomeText(pos) || (!engineReady ? waitingText() : analysing ? 'Analysing…' : 'Analysis stopped'));
    return;
  }
  if (game.view !== null) {
    engine.stop();
    setState('idle');
    setStatus('An earlier position: End goes back to the game');
    return;
  }
  if (pos.isEnd()) {
    engine.stop();
    setState('idle');
    setStatus(outcomeText(pos));
    return;
  }
  if (pos.turn === engineColor()) engineMove();
  else {
    engine.stop();
    setState('idle');
    setStatus('Your move');
  }
}

async function engineMove() {
  if (!engineReady) {
    setStatus(waitingText());  // it moves once it is ready
    return;
  }
  const token = playToken;
  setState('thinking');
  setStatus('Corvanth is thinking…');
  applyLevel();
  const { move } = await engine.go(positionCommand(), `movetime ${$('movetime').value}`, showEval);
  if (token !== playToken || mode !== 'play') return;
  const parsed = move && parseUci(move);
  if (!parsed || !play(parsed)) {
    setState('idle');
    setStatus(`Corvanth answered an illegal move: ${move}`);
    document.body.dataset.error = `illegal engine move ${move}`;
    return;
  }
  positionChanged();
}

// Steps through the game: the position after `ply` plies, the later moves kept. The engine's
// move on its way is dropped; back at the end it searches again.
function showPly(ply) {
  if (mode === 'review') return;
  const view = Math.max(0, Math.min(game.moves.length, ply));
  if (view === shownPlies()) return;
  playToken++;
  game.view = view === game.moves.length ? null : view;
  engine.stop().then(() => positionChanged());
}

// --- analysis -------------------------------------------------------------------------------

// The board's position with the other side to move, for its threats; null in check.
function threatPosition(pos) {
  if (pos.isCheck()) return null;
  const setup = pos.toSetup();
  setup.turn = opposite(setup.turn);
  setup.epSquare = undefined;
  const threat = Chess.fromSetup(setup);
  return threat.isErr ? null : threat.value;
}

function threatShown() {
  return $('threat').checked;
}

function analyse() {
  const board = currentPosition();
  const threat = threatShown() ? threatPosition(board) : null;
  const pos = threat || board;
  lines = [];
  analysisPos = pos;
  analysisThreat = !!threat;
  analysisFen = makeFen(pos.toSetup());
  showLines();
  if (!engineReady) return;  // the analysis starts once the engine is ready
  if (pos.isEnd()) {
    analysing = false;
    engine.stop();
    syncAnalyseButton();
    return;
  }
  const fen = analysisFen;
  // Analysis is at full strength, whatever level the game was played at.
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('MultiPV', $('multipv').value);
  setState('analysing');
  engine.go(threat ? `position fen ${fen}` : positionCommand(), 'infinite', (line) => {
    const info = parseInfo(line);
    if (!info || analysisFen !== fen) return;
    lines[info.multipv - 1] = info;
    showLines();
    if (info.multipv === 1 && !threat) showEval(line);
  }).then(() => {
    if (analysisFen === fen && !engine.searching) {
      setState('idle');
      if (!analysing) setStatus('Analysis stopped');
    }
  });
  setStatus('Analysing…');
}

function stopAnalysis() {
  analysing = false;
  syncAnalyseButton();
  engine.stop();
}

function syncAnalyseButton() {
  $('analyse-toggle').textContent = analysing ? 'Stop' : 'Analyse';
}

// Scores from the engine are the mover's; the bar and the lines show White's view.
function whiteScore(score, turn) {
  const sign = turn === 'white' ? 1 : -1;
  return { kind: score.kind, value: score.value * sign };
}

function scoreText(score) {
  if (score.kind === 'mate') return `#${score.value}`;
  const pawns = score.value / 100;
  return (pawns > 0 ? '+' : '') + pawns.toFixed(2);
}

function showEval(line) {
  const info = typeof line === 'string' ? parseInfo(line) : line;
  if (!info || info.multipv !== 1) return;
  setEvalBar(whiteScore(info.score, currentPosition().turn));
}

// The bar's white share by White's score.
function setEvalBar(score) {
  let share;
  if (score.kind === 'mate') share = score.value > 0 ? 1 : 0;
  else share = 1 / (1 + Math.exp(-0.004 * score.value));
  $('evalbar-white').style.height = `${(share * 100).toFixed(1)}%`;
  $('evalbar-text').textContent = score.kind === 'mate' ? `#${score.value}` : (score.value / 100).toFixed(1);
}

function showLines() {
  const box = $('lines');
  box.textContent = '';
  // The lines' own position: the board's, or the threat position with the other side to move.
  const threat = analysisThreat && lines.length > 0;
  const pos = threat ? analysisPos : currentPosition();
  lines.forEach((info) => {
    if (!info) return;
    const row = document.createElement('div');
    row.className = 'line';
    const score = document.createElement('b');
    score.textContent = scoreText(whiteScore(info.score, pos.turn));
    const depth = document.createElement('span');
    depth.className = 'depth';
    depth.textContent = `d${info.depth}`;
    const moves = document.createElement('span');
    moves.className = 'pv';
    pvMoves(pos, info.pv).forEach(({ text, ucis }) => {
      const move = document.createElement('button');
      move.type = 'button';
      move.textContent = text;
      // A move of a line plays the line up to it on the board; a threat is only shown.
      if (threat) move.disabled = true;
      else move.addEventListener('click', () => playLine(ucis));
      moves.append(move, ' ');
    });
    row.append(score, depth, moves);
    box.appendChild(row);
  });
  document.body.dataset.lines = String(lines.filter(Boolean).length);
  // The best move as an arrow, the other lines' first moves fainter.
  const shapes = [];
  lines.forEach((info, i) => {
    const move = info && info.pv.length && analysisFen === makeFen(pos.toSetup()) ? parseUci(info.pv[0]) : null;
    const brushes = threat ? ['red', 'paleRed'] : ['green', 'paleGreen'];
    if (move && pos.isLegal(move)) shapes.push({ orig: makeSquare(move.from), dest: makeSquare(move.to), brush: brushes[i === 0 ? 0 : 1] });
  });
  ground.setAutoShapes(mode === 'analyse' ? shapes.reverse() : []);
  document.body.dataset.arrow = shapes.length ? lines[0].pv[0] : '';
}

function playLine(ucis) {
  engine.stop().then(() => {
    for (const uci of ucis) {
      const move = parseUci(uci);
      if (!move || !play(move)) break;
    }
    positionChanged();
  });
}

// The moves of a line as text, each with the line's moves up to it.
function pvMoves(start, pv) {
  const pos = start.clone();
  const parts = [];
  for (const uci of pv) {
    const move = parseUci(uci);
    if (!move || !pos.isLegal(move)) break;
    const number = pos.turn === 'white' ? `${pos.fullmoves}. ` : parts.length === 0 ? `${pos.fullmoves}… ` : '';
    parts.push({ text: number + makeSanAndPlay(pos, move), ucis: pv.slice(0, parts.length + 1) });
  }
  return parts;
}

// --- review ---------------------------------------------------------------------------------

// The games loaded for review, the one shown, and the ply on the board (0: the start).
const reviewState = { games: [], review: null, ply: 0, running: false, token: 0 };

function loadReviewGames(text) {
  stopReview();
  const games = readGames(text);
  reviewState.games = games;
  const select = $('review-game');
  select.textContent = '';
  games.forEach((g, i) => select.add(new Option(gameTitle(g, i), String(i))));
  if (!games.length) {
    reviewState.review = null;
    $('review-message').textContent = 'No game found in the text';
    refresh();
    return;
  }
  pickReviewGame(0);
}

function pickReviewGame(index) {
  stopReview();
  const review = reviewOfGame(reviewState.games[index]);
  if (review.error && !review.plies) {
    $('review-message').textContent = `Game ${index + 1}: ${review.error}`;
    return;
  }
  reviewState.review = review;
  reviewState.ply = 0;
  $('review-progress').value = review.evaluated ? 1 : 0;
  $('review-message').textContent = review.error ? `Game ${index + 1}: ${review.error}` :
    review.evaluated ? 'Evaluations and marks read from the game' : 'Not reviewed yet';
  document.body.dataset.reviewPlies = String(review.plies.length);
  document.body.dataset.reviewed = review.evaluated ? 'yes' : 'no';
  renderReview();
  refresh();
}

function markClass(mark) {
  const j = JUDGEMENTS.find((x) => x.mark === mark);
  return j ? j.name.toLowerCase() : '';
}

function renderReview() {
  const review = reviewState.review;
  const list = $('review-moves');
  list.textContent = '';
  const graph = $('review-graph');
  graph.textContent = '';
  if (!review) return;
  let item;
  review.plies.forEach((ply, k) => {
    if (ply.turn === 'white' || !item) {
      item = document.createElement('li');
      item.value = Math.floor(k / 2) + 1;
      list.appendChild(item);
      if (ply.turn === 'black') item.append('… ');
    }
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.ply = String(k + 1);
    button.textContent = ply.san;
    button.title = evalText(ply.eval);
    if (ply.mark) {
      const mark = document.createElement('span');
      mark.className = `mark ${markClass(ply.mark)}`;
      mark.textContent = ply.mark;
      button.append(mark);
    }
    button.addEventListener('click', () => goToPly(k + 1));
    item.append(button);
    if (ply.better) {
      const better = document.createElement('span');
      better.className = 'better';
      better.textContent = `(${ply.better.san}) `;
      item.append(better);
    }
  });
  const ns = 'http://www.w3.org/2000/svg';
  const [width, height] = [300, 80];
  const points = graphPoints(review, width, height);
  const area = document.createElementNS(ns, 'polygon');
  area.setAttribute('class', 'white');
  area.setAttribute('points', [`0,${height}`, ...points.map((p) => `${p.x},${p.y}`), `${width},${height}`].join(' '));
  graph.appendChild(area);
  review.plies.forEach((ply, k) => {
    if (!ply.mark || !markClass(ply.mark)) return;
    const dot = document.createElementNS(ns, 'rect');
    dot.setAttribute('class', `mark-${markClass(ply.mark)}`);
    dot.setAttribute('x', String(points[k + 1].x - 1.5));
    dot.setAttribute('y', String(points[k + 1].y - 3));
    dot.setAttribute('width', '3');
    dot.setAttribute('height', '6');
    graph.appendChild(dot);
  });
  const now = document.createElementNS(ns, 'line');
  now.setAttribute('class', 'now');
  now.setAttribute('y1', '0');
  now.setAttribute('y2', String(height));
  graph.appendChild(now);
}

function goToPly(ply) {
  const review = reviewState.review;
  if (!review) return;
  reviewState.ply = Math.max(0, Math.min(review.plies.length, ply));
  refresh();
}

function showReviewPosition() {
  const review = reviewState.review;
  const k = reviewState.ply;
  const ply = review && k > 0 ? review.plies[k - 1] : null;
  const fen = ply ? ply.fen : review ? review.startFen : makeFen(startPosition().toSetup());
  const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
  const move = ply && parseUci(ply.uci);
  ground.set({
    fen,
    orientation,
    turnColor: pos.turn,
    lastMove: move ? [makeSquare(move.from), makeSquare(move.to)] : undefined,
    check: pos.isCheck() ? pos.turn : false,
    movable: { color: undefined, dests: new Map() },
  });
  // The better move of a marked move, as an arrow on the position it was played from.
  const better = ply && ply.better && parseUci(ply.better.uci);
  ground.setAutoShapes(better ? [{ orig: makeSquare(better.from), dest: makeSquare(better.to), brush: 'green' }] : []);
  document.body.dataset.arrow = ply && ply.better ? ply.better.uci : '';
  document.body.dataset.reviewPly = String(k);
  $('fen').value = fen;
  if (ply && ply.eval) setEvalBar(ply.eval);
  for (const b of $('review-moves').querySelectorAll('button')) {
    const current = Number(b.dataset.ply) === k;
    b.classList.toggle('current', current);
    if (current) b.scrollIntoView({ block: 'nearest' });
  }
  const line = $('review-graph').querySelector('.now');
  if (line && review) {
    const x = (k * 300) / Math.max(review.plies.length, 1);
    line.setAttribute('x1', String(x));
    line.setAttribute('x2', String(x));
  }
  $('status').textContent = ply ? `${ply.san}${ply.mark || ''} ${evalText(ply.eval)}` : review ? 'Start position' : 'Paste a game to review';
  return pos;
}

// The engine searches every position of the game to the chosen depth, from the start on.
async function runReview() {
  const review = reviewState.review;
  if (!review || reviewState.running || !engineReady) return;
  reviewState.running = true;
  const token = ++reviewState.token;
  $('review-run').disabled = true;
  $('review-stop').disabled = false;
  document.body.dataset.reviewed = 'running';
  engine.setOption('UCI_LimitStrength', 'false');
  engine.setOption('MultiPV', '1');
  engine.setOption('Early Lines', 'true');
  engine.send('ucinewgame');
  const depth = $('review-depth').value;
  const fens = [review.startFen, ...review.plies.map((p) => p.fen)];
  const results = [];
  $('review-progress').max = fens.length;
  $('review-progress').value = 0;
  for (let k = 0; k < fens.length; k++) {
    const pos = Chess.fromSetup(parseFen(fens[k]).unwrap()).unwrap();
    let result = null;
    if (pos.isEnd()) {
      // Mated on the board counts as a mate against the side to move.
      result = { eval: pos.isCheckmate() ? { kind: 'mate', value: pos.turn === 'white' ? -1 : 1 } : { kind: 'cp', value: 0 } };
    } else {
      let last = null;
      await engine.go(`position fen ${fens[k]}`, `depth ${depth}`, (line) => {
        const info = parseInfo(line);
        if (info && info.multipv === 1 && !info.bound) last = info;
      });
      if (token !== reviewState.token) return;
      if (last) {
        const sign = pos.turn === 'white' ? 1 : -1;
        const best = parseUci(last.pv[0]);
        result = { eval: { kind: last.score.kind, value: last.score.value * sign } };
        if (best && pos.isLegal(best)) result.best = { uci: makeUci(best), san: makeSan(pos, best) };
      }
    }
    if (result) result.material = materialOfFen(fens[k]);
    results.push(result);
    $('review-progress').value = k + 1;
  }
  judge(review, results);
  reviewState.running = false;
  $('review-run').disabled = false;
  $('review-stop').disabled = true;
  document.body.dataset.reviewed = 'yes';
  $('review-message').textContent = `Reviewed at depth ${depth}`;
  renderReview();
  refresh();
}

function stopReview() {
  if (!reviewState.running) return;
  reviewState.token++;
  reviewState.running = false;
  $('review-run').disabled = false;
  $('review-stop').disabled = true;
  document.body.dataset.reviewed = 'stopped';
  $('review-message').textContent = 'Review stopped';
  engine.stop();
}

// --- controls -------------------------------------------------------------------------------

function setStatus(text) {
  $('status').textContent = text;
}

function setState(state) {
  document.body.dataset.state = state;
}

function setMode(next) {
  if (mode === 'review' && next !== 'review') stopReview();
  game.view = null;
  mode = next;
  document.body.dataset.mode = mode;
  playToken++;
  lines = [];
  ground.setAutoShapes([]);
  if (mode === 'review') {
    analysing = false;
    engine.stop().then(() => refresh());
    return;
  }
  if (mode === 'analyse') {
    analysing = true;
    syncAnalyseButton();
  } else {
    analysing = false;
  }
  engine.stop().then(() => positionChanged());
}

function newGame(fen = INITIAL_FEN, moves = [], sans = []) {
  playToken++;  // an answer still on its way belongs to the old game
  game.view = null;
  game.startFen = fen;
  game.moves = moves;
  game.sans = sans;
  lines = [];
  delete document.body.dataset.error;
  $('evalbar-white').style.height = '50%';
  $('evalbar-text').textContent = '0.0';
  engine.stop().then(() => {
    if (engineReady) engine.send('ucinewgame');
    positionChanged();
  });
}

function takeBack() {
  playToken++;
  engine.stop().then(() => {
    game.view = null;
    if (!game.moves.length) return;
    game.moves.pop();
    game.sans.pop();
    // In a game, back to a position where it is the player's turn.
    if (mode === 'play' && game.moves.length && currentPosition().turn === engineColor()) {
      game.moves.pop();
      game.sans.pop();
    }
    positionChanged();
  });
}

// A position the engine can search: the rules library refuses no king, the side not to move
// in check and pawns on the back ranks; no game has more than 16 men or 8 pawns of a colour.
function positionError(pos) {
  for (const color of ['white', 'black']) {
    const men = pos.board[color];
    if (men.size() > 16) return `more than 16 ${color} men`;
    if (men.intersect(pos.board.pawn).size() > 8) return `more than 8 ${color} pawns`;
  }
  return '';
}

// A FEN, or a PGN (its main line up to the first move that is not legal). Anything else keeps
// the game on the board.
function load(text) {
  text = text.trim();
  $('load-error').textContent = '';
  if (!text) return;
  const refuse = (why) => { $('load-error').textContent = why; };
  if (!text.startsWith('[') && !/^\d+\./.test(text) && text.split('/').length >= 8) {
    const setup = parseFen(text);
    if (setup.isErr) return refuse('Not a FEN or PGN');
    const pos = Chess.fromSetup(setup.value);
    const why = pos.isErr ? 'not a legal position' : positionError(pos.value);
    if (why) return refuse(`Not a FEN this board can play: ${why}`);
    newGame(makeFen(pos.value.toSetup()));
    return;
  }
  // No default tags: a text counts as a PGN by a tag or a legal move of its own.
  const parsed = parsePgn(text, () => new Map())[0];
  if (!parsed) return refuse('Not a FEN or PGN');
  const start = startingPosition(parsed.headers);
  const startError = start.isErr ? 'not a legal position' : positionError(start.value);
  if (startError) return refuse(`Not a PGN this board can play: ${startError}`);
  const pos = start.value;
  const fen = makeFen(pos.toSetup());
  const moves = [];
  const sans = [];
  let stopped = '';
  for (const node of parsed.moves.mainline()) {
    const move = parseSan(pos, node.san);
    if (!move) {
      stopped = `Stopped at ${node.san}: not a legal move`;
      break;
    }
    moves.push(engineUci(pos, move));
    sans.push(makeSanAndPlay(pos, move));
  }
  if (!parsed.headers.size && !moves.length) return refuse('Not a FEN or PGN');
  $('load-error').textContent = stopped;
  newGame(fen, moves, sans);
}

async function copy(id) {
  const field = $(id);
  try {
    await navigator.clipboard.writeText(field.value);
    setStatus(`${id.toUpperCase()} copied`);
  } catch {
    field.focus();
    field.select();
    document.execCommand('copy');
  }
}

function fillSelects() {
  LEVELS.forEach((level, i) => $('level').add(new Option(level.name, String(i))));
  $('level').disabled = LEVELS.length < 2;
  const cores = self.crossOriginIsolated ? Math.max(1, navigator.hardwareConcurrency || 1) : 1;
  for (let n = 1; n <= Math.min(cores, 32); n++) $('threads').add(new Option(String(n), String(n)));
  $('threads').disabled = cores < 2;
}

for (const radio of document.querySelectorAll('input[name=mode]')) {
  radio.addEventListener('change', () => { if (radio.checked) setMode(radio.value); });
}
$('engine-side').addEventListener('change', () => {
  orientation = opposite(engineColor());
  positionChanged();
});
$('multipv').addEventListener('change', () => { if (analysing) engine.stop().then(analyse); });
$('threat').addEventListener('change', () => {
  lines = [];
  if (analysing) engine.stop().then(analyse);
  else showLines();
});
$('analyse-toggle').addEventListener('click', () => {
  if (analysing) stopAnalysis();
  else {
    analysing = true;
    syncAnalyseButton();
    analyse();
  }
});
$('review-load').addEventListener('click', () => loadReviewGames($('review-text').value));
$('review-game').addEventListener('change', () => pickReviewGame(Number($('review-game').value)));
$('review-run').addEventListener('click', runReview);
$('review-stop').addEventListener('click', stopReview);
$('review-graph').addEventListener('click', (event) => {
  const review = reviewState.review;
  if (!review) return;
  const box = $('review-graph').getBoundingClientRect();
  goToPly(Math.round(((event.clientX - box.left) / box.width) * review.plies.length));
});
// Arrow keys step through the game under review or in analysis; Home and End go to its ends.
document.addEventListener('keydown', (event) => {
  if (event.target instanceof HTMLTextAreaElement || event.target instanceof HTMLInputElement ||
      event.target instanceof HTMLSelectElement) return;
  const steps = { ArrowLeft: -1, ArrowRight: 1, Home: -Infinity, End: Infinity };
  if (!(event.key in steps)) return;
  const step = steps[event.key];
  if (mode === 'review' && reviewState.review) {
    event.preventDefault();
    goToPly(Number.isFinite(step) ? reviewState.ply + step : step > 0 ? reviewState.review.plies.length : 0);
  } else if (mode !== 'review') {
    event.preventDefault();
    showPly(Number.isFinite(step) ? shownPlies() + step : step > 0 ? game.moves.length : 0);
  }
});
$('new-game').addEventListener('click', () => newGame());
$('takeback').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => {
  orientation = opposite(orientation);
  ground.set({ orientation });
});
$('copy-fen').addEventListener('click', () => copy('fen'));
$('copy-pgn').addEventListener('click', () => copy('pgn'));
$('load-button').addEventListener('click', () => load($('load-text').value));
$('threads').addEventListener('change', () => engine.stop().then(() => engine.setOption('Threads', $('threads').value)));
$('hash').addEventListener('change', () => engine.stop().then(() => engine.setOption('Hash', $('hash').value)));

fillSelects();
document.body.dataset.mode = mode;
refresh();
if (problem) {
  document.body.dataset.engine = 'unavailable';
  $('notice').innerHTML = problem;
  $('notice').hidden = false;
  setStatus(waitingText());
} else {
  engine.start().then((name) => {
    engineReady = true;
    document.body.dataset.engine = 'ready';
    setStatus(`${name} is ready`);
    positionChanged();
  });
}
