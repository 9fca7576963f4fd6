// The page in headless Chromium, served as `npm start` serves it: the engine starts, plays a
// game of legal moves against another Corvanth (the same WebAssembly build under Node), and
// analyses with the chosen number of lines until stopped; loading refuses what it cannot play,
// phones show the whole board, a page that cannot run the engine says why, and the licence and
// source links work. A failing test leaves a screenshot in test-artifacts/ (or
// CORVANTH_ARTIFACTS).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { gunzipSync } from 'node:zlib';
import { Chess, castlingSide } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';
import { kingCastlesTo, makeSquare, makeUci, parseSquare } from 'chessops/util';
import { launchChromium, servePage, UciProcess, webDir } from './helpers.mjs';

const artifacts = process.env.CORVANTH_ARTIFACTS || join(webDir, 'test-artifacts');
let browser;
let served;
let page;

before(async () => {
  served = await servePage();
  browser = await launchChromium();
  page = await browser.context.newPage();
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
});

after(async () => {
  await browser?.close();
  served?.server.close();
});

// Runs a test body; on failure keeps what the page showed.
function pageTest(name, body) {
  test(name, async () => {
    try {
      await body();
    } catch (e) {
      mkdirSync(artifacts, { recursive: true });
      const file = join(artifacts, `${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
      await page.screenshot({ path: file, fullPage: true }).catch(() => {});
      console.log(`screenshot: ${file}`);
      console.log(`engine output:\n${await engineOutput().catch(() => '')}`);
      throw e;
    }
  });
}

// What the page's engine panel holds: the lines sent ('> ' first) and received.
const engineOutput = () => page.evaluate(() => self.corvanthLog.join('\n'));

const body = (name) => page.evaluate((n) => document.body.dataset[n], name);

// Clicks the centre of a square, as a player would, with the board either way round.
async function clickSquare(name) {
  const box = await page.locator('#board cg-board').boundingBox();
  const white = (await page.locator('#board').getAttribute('class')).includes('orientation-white');
  const square = parseSquare(name);
  const file = square & 7;
  const rank = square >> 3;
  const col = white ? file : 7 - file;
  const row = white ? 7 - rank : rank;
  await page.mouse.click(box.x + (col + 0.5) * box.width / 8, box.y + (row + 0.5) * box.height / 8);
}

pageTest('the engine answers uci with uciok', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  assert.equal(await page.evaluate(() => self.crossOriginIsolated), true);
  const output = await engineOutput();
  assert.match(output, /^id name Corvanth/m);
  assert.match(output, /^uciok$/m);
  assert.match(output, /^readyok$/m);
  console.log(`first uciok ${await body('uciokMs')} ms after the page was opened`);
});

pageTest('a game of 20 moves against the engine has only legal moves', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.selectOption('#movetime', '250');
  await page.click('#new-game');
  // White's moves come from a second engine as strong, so that the game lasts.
  const opponent = new UciProcess(process.execPath, [join(webDir, 'dist', 'corvanth.js')]);
  try {
    opponent.send('uci');
    await opponent.waitFor((l) => l === 'uciok');
    for (let ply = 0; ply < 40; ply += 2) {
      await page.waitForFunction((n) => document.body.dataset.plies === String(n) &&
          document.body.dataset.state === 'idle', ply, { timeout: 30_000 });
      assert.equal(await body('error'), undefined);
      const fen = await page.inputValue('#fen');
      const pos = Chess.fromSetup(parseFen(fen).unwrap()).unwrap();
      assert.ok(!pos.isEnd(), `the game ended after ${ply} plies: ${fen}`);
      const move = await opponent.bestmove(`position fen ${fen}`, 'movetime 250');
      await clickSquare(move.slice(0, 2));
      await clickSquare(move.slice(2, 4));
      await page.waitForFunction((n) => Number(document.body.dataset.plies) >= n, ply + 1, { timeout: 10_000 });
    }
    await page.waitForFunction(() => Number(document.body.dataset.plies) >= 40 &&
        document.body.dataset.state === 'idle', null, { timeout: 30_000 });
  } finally {
    await opponent.quit();
  }
  assert.equal(await body('error'), undefined);

  // Every move of the game, replayed by the rules library, and each engine answer among them.
  const game = parsePgn(await page.inputValue('#pgn'))[0];
  const pos = startingPosition(game.headers).unwrap();
  const played = [];
  for (const node of game.moves.mainline()) {
    const move = parseSan(pos, node.san);
    assert.ok(move, `illegal move ${node.san} after ${played.join(' ')}`);
    const side = castlingSide(pos, move);  // the engine writes castling as the king's step
    played.push(side ? makeSquare(move.from) + makeSquare(kingCastlesTo(pos.turn, side)) : makeUci(move));
    pos.play(move);
  }
  assert.ok(played.length >= 40, `only ${played.length} plies`);
  const answers = (await engineOutput()).match(/^bestmove \S+/gm).map((l) => l.slice(9));
  const blackMoves = played.filter((_, i) => i % 2 === 1);
  assert.deepEqual(answers.slice(-blackMoves.length), blackMoves);
});

pageTest('analysis shows the chosen number of lines and stop ends it', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.check('input[name=mode][value=analyse]');
  await page.selectOption('#multipv', '4');
  await page.waitForFunction(() => document.body.dataset.lines === '4' &&
      document.body.dataset.state === 'analysing', null, { timeout: 30_000 });
  const lines = await page.locator('#lines .line').allTextContents();
  assert.equal(lines.length, 4);
  for (const line of lines) assert.match(line, /^([+-]?\d+\.\d\d|#-?\d+)d\d+1\. \S+/);
  await page.waitForTimeout(1000);  // deeper into the search
  const stopped = await page.evaluate(async () => {
    const start = performance.now();
    document.getElementById('analyse-toggle').click();
    while (document.body.dataset.state !== 'idle') await new Promise((r) => setTimeout(r, 1));
    return performance.now() - start;
  });
  console.log(`stop to idle: ${stopped.toFixed(1)} ms`);
  assert.ok(stopped < 1000, `stop took ${stopped} ms`);
  const output = await engineOutput();
  assert.match(output, /^> setoption name MultiPV value 4$/m);
  assert.match(output, /^> stop\n(info .*\n)*bestmove \S+/m);
  assert.equal(await page.locator('#status').textContent(), 'Analysis stopped');
});

pageTest('a chosen level plays limited and analysis goes back to full strength', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.selectOption('#movetime', '250');
  await page.selectOption('#level', { label: 'Elo 1200' });
  await page.selectOption('#engine-side', 'white');
  await page.waitForFunction(() => document.body.dataset.plies === '1' &&
      document.body.dataset.state === 'idle', null, { timeout: 30_000 });
  assert.equal(await body('error'), undefined);
  let output = await engineOutput();
  assert.match(output, /^> setoption name UCI_LimitStrength value true\n> setoption name UCI_Elo value 1200$/m);
  assert.match(output, /^info string Limited strength: UCI_Elo 1200 /m);

  await page.check('input[name=mode][value=analyse]');
  await page.waitForFunction(() => document.body.dataset.state === 'analysing' &&
      Number(document.body.dataset.lines) >= 1, null, { timeout: 30_000 });
  output = await engineOutput();
  const analysis = output.slice(output.lastIndexOf('> go infinite'));
  const before = output.slice(0, output.lastIndexOf('> go infinite'));
  assert.match(before.slice(before.lastIndexOf('> setoption name UCI_LimitStrength')), /^> setoption name UCI_LimitStrength value false$/m);
  assert.doesNotMatch(analysis, /Limited strength/);
});

pageTest('text that is neither a FEN nor a PGN, or a position no game reaches, keeps the game', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.check('input[name=mode][value=analyse]');  // no engine moves to wait for
  const load = async (text) => {
    await page.fill('#load-text', text);
    await page.click('#load-button');
  };
  await page.click('#load summary');
  await load('1. e4 e5 2. Nf3');
  await page.waitForFunction(() => document.body.dataset.plies === '3');
  const fen = await page.inputValue('#fen');
  const refused = [
    ['hello world', 'Not a FEN or PGN'],
    ['{only a comment} *', 'Not a FEN or PGN'],
    ['1. e5 e4', 'Not a FEN or PGN'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1', 'Not a FEN or PGN'],
    ['8/8/8/8/8/8/8/Kk6 w - - 0 1', 'Not a FEN this board can play: not a legal position'],
    ['k7/8/8/8/8/NNNNNNNN/NNNNNNNN/K7 w - - 0 1', 'Not a FEN this board can play: more than 16 white men'],
    ['k7/8/8/8/8/P7/PPPPPPPP/K7 w - - 0 1', 'Not a FEN this board can play: more than 8 white pawns'],
    ['[FEN "k7/pppppppp/p7/8/8/8/8/K7 b - - 0 1"]\n\n1... Kb8', 'Not a PGN this board can play: more than 8 black pawns'],
  ];
  for (const [text, error] of refused) {
    await load(text);
    assert.equal(await page.locator('#load-error').textContent(), error, text);
    assert.equal(await body('plies'), '3', text);
    assert.equal(await page.inputValue('#fen'), fen, text);
  }
});

pageTest('analysis steps through the game by its moves and the arrow keys, shows the best move as an arrow, and plays a line\'s move', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.check('input[name=mode][value=analyse]');
  await page.click('#load summary');
  await page.fill('#load-text', '1. e4 e5 2. Nf3');
  await page.click('#load-button');
  await page.waitForFunction(() => document.body.dataset.plies === '3');
  await page.click('#moves button[data-ply="1"]');
  await page.waitForFunction(() => document.body.dataset.shown === '1');
  assert.equal(await page.inputValue('#fen'), 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
  await page.locator('body').press('ArrowRight');
  await page.waitForFunction(() => document.body.dataset.shown === '2');
  await page.locator('body').press('Home');
  await page.waitForFunction(() => document.body.dataset.shown === '0');
  await page.locator('body').press('End');
  await page.waitForFunction(() => document.body.dataset.shown === '3');
  assert.equal(await body('plies'), '3', 'stepping keeps the game');

  // The best move on the board, and a line's second move played from the lines.
  await page.locator('body').press('ArrowLeft');
  await page.waitForFunction(() => document.body.dataset.shown === '2' && Number(document.body.dataset.lines) >= 1 &&
      document.body.dataset.arrow, null, { timeout: 30_000 });
  await page.waitForFunction(() => document.querySelectorAll('#board svg.cg-shapes line').length > 0, null, { timeout: 5_000 });
  const line = page.locator('#lines .line').first().locator('.pv button');
  assert.ok(await line.count() >= 2);
  await line.nth(1).click();
  await page.waitForFunction(() => document.body.dataset.plies === '4' && document.body.dataset.shown === '4', null, { timeout: 10_000 });
});

pageTest('in a game a click on a move or the arrow keys show an earlier position, and End goes on with the game', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.selectOption('#movetime', '250');
  await clickSquare('e2');
  await clickSquare('e4');
  await page.waitForFunction(() => document.body.dataset.plies === '2' && document.body.dataset.state === 'idle', null, { timeout: 30_000 });
  await page.click('#moves button[data-ply="1"]');
  await page.waitForFunction(() => document.body.dataset.shown === '1');
  assert.equal(await page.inputValue('#fen'), 'rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1');
  const searches = ((await engineOutput()).match(/^> go /gm) || []).length;
  await page.locator('body').press('ArrowLeft');
  await page.waitForFunction(() => document.body.dataset.shown === '0');
  await page.locator('body').press('End');
  await page.waitForFunction(() => document.body.dataset.shown === '2');
  assert.equal(((await engineOutput()).match(/^> go /gm) || []).length, searches, 'no search for a position looked back at');
  await clickSquare('d2');
  await clickSquare('d4');
  await page.waitForFunction(() => document.body.dataset.plies === '4' && document.body.dataset.state === 'idle', null, { timeout: 30_000 });
  assert.equal(await body('error'), undefined);
});

pageTest('the threat shows what the other side would play: the mate a queen and bishop threaten', async () => {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.check('input[name=mode][value=analyse]');
  await page.click('#load summary');
  await page.fill('#load-text', '1. e4 e5 2. Bc4 Nc6 3. Qh5');
  await page.click('#load-button');
  await page.waitForFunction(() => document.body.dataset.plies === '5');
  await page.check('#threat');
  await page.waitForFunction(() => document.body.dataset.arrow === 'h5f7', null, { timeout: 30_000 });
  assert.match(await page.locator('#lines .line').first().textContent(), /Qxf7#/);
  assert.ok(await page.locator('#lines .line').first().locator('.pv button').first().isDisabled());
  await page.uncheck('#threat');
  await page.waitForFunction(() => document.body.dataset.arrow && document.body.dataset.arrow !== 'h5f7', null, { timeout: 30_000 });
});

// Two games as the command line's annotate writes them: evaluations, marks, the better move as
// the first variation of a marked move.
const ANNOTATED = `[Event "Casual"]
[White "Quick"]
[Black "Greedy"]
[Result "*"]

{Corvanth: reviewed.} 1. e4 {[%eval 0.16]} 1... e5 {[%eval 0.43]} 2. Nf3 {[%eval 0.55]}
2... Qh4 $4 {[%eval 9.88] Corvanth: Blunder. Nc6 was best.} (2... Nc6 {[%eval 0.55] Corvanth: best}
3. Nc3) 3. Nc3 $4 {[%eval 2.22] Corvanth: Blunder. Nxh4 was best.} (3. Nxh4 {[%eval 9.88] Corvanth:
best} 3... Nc6) *

[Event "Second"]
[White "A"]
[Black "B"]
[Result "*"]

1. d4 {[%eval 0.30]} 1... d5 {[%eval 0.25]} *
`;

async function openReview(text) {
  await page.goto(served.url);
  await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
  await page.check('input[name=mode][value=review]');
  await page.fill('#review-text', text);
  await page.click('#review-load');
}

pageTest('an annotated game loads for review with its marks, graph and better moves, and is stepped through', async () => {
  await openReview(ANNOTATED);
  assert.equal(await body('reviewed'), 'yes');
  assert.equal(await body('reviewPlies'), '5');
  assert.deepEqual(await page.locator('#review-game option').allTextContents(),
    ['1. Quick – Greedy (Casual)', '2. A – B (Second)']);
  assert.deepEqual(await page.locator('#review-moves .mark').allTextContents(), ['??', '??']);
  assert.match(await page.locator('#review-moves').textContent(), /Qh4\?\?\(Nc6\)/);
  assert.equal(await page.locator('#review-graph rect').count(), 2);
  // Nothing was searched: the marks came from the text.
  assert.doesNotMatch(await engineOutput(), /^> go /m);

  // A click on a move, then the keys, then the graph.
  await page.click('#review-moves button[data-ply="4"]');
  assert.equal(await body('reviewPly'), '4');
  assert.equal(await body('arrow'), 'b8c6');
  // The board draws its shapes at its next frame.
  await page.waitForFunction(() => document.querySelectorAll('#board svg.cg-shapes line').length > 0, null, { timeout: 5_000 });
  await page.locator('body').press('ArrowRight');
  assert.equal(await body('reviewPly'), '5');
  assert.equal(await body('arrow'), 'f3h4');
  await page.locator('body').press('Home');
  assert.equal(await body('reviewPly'), '0');
  assert.equal(await page.inputValue('#fen'), 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1');
  await page.locator('body').press('End');
  assert.equal(await body('reviewPly'), '5');
  const graph = await page.locator('#review-graph').boundingBox();
  await page.mouse.click(graph.x + graph.width * 0.4, graph.y + graph.height / 2);
  assert.equal(await body('reviewPly'), '2');

  await page.selectOption('#review-game', '1');
  assert.equal(await body('reviewPlies'), '2');
  assert.deepEqual(await page.locator('#review-moves .mark').allTextContents(), []);

  // On a phone the review fits the screen's width.
  await page.setViewportSize({ width: 390, height: 844 });
  try {
    // (The board takes its new size at its next frame.)
    await page.waitForFunction(() => document.documentElement.scrollWidth <= 390, null, { timeout: 5_000 });
  } finally {
    await page.setViewportSize({ width: 1100, height: 800 });
  }
});

pageTest('the engine reviews a game at a depth: a hanging queen is a blunder; a review stops when asked', async () => {
  await openReview('[Event "x"]\n\n1. e4 e5 2. Nf3 Qh4 3. Nxh4 Nc6 *');
  assert.equal(await body('reviewed'), 'no');
  await page.selectOption('#review-depth', '8');
  await page.click('#review-run');
  await page.waitForFunction(() => document.body.dataset.reviewed === 'yes', null, { timeout: 60_000 });
  assert.equal(await page.locator('#review-progress').evaluate((p) => p.value === p.max), true);
  const moves = await page.locator('#review-moves').textContent();
  assert.match(moves, /Qh4\?\?/, moves);
  assert.doesNotMatch(moves, /Nxh4\?/, moves);
  assert.equal((await engineOutput()).match(/^> go depth 8$/gm).length, 7);

  await page.selectOption('#review-depth', '16');
  await page.click('#review-run');
  await page.waitForFunction(() => document.body.dataset.state === 'idle' && document.body.dataset.reviewed === 'running');
  await page.click('#review-stop');
  assert.equal(await body('reviewed'), 'stopped');
  await page.waitForFunction(() => !document.querySelector('#review-run').disabled);
  assert.ok(await page.locator('#review-progress').evaluate((p) => p.value < p.max));
});

// The board square and whole on the screen, nothing wider than the screen, and each file's
// letter inside its own square, with the board either way round.
for (const [name, width, height] of [['landscape phone', 844, 390], ['portrait phone', 390, 844]]) {
  pageTest(`a ${name} (${width}x${height}) shows the whole board, square, with its letters under their files`, async () => {
    await page.setViewportSize({ width, height });
    try {
      await page.goto(served.url);
      await page.waitForSelector('body[data-engine=ready]', { timeout: 60_000 });
      for (const orientation of ['white', 'black']) {
        if (orientation === 'black') await page.click('#flip');
        await page.waitForSelector(`#board.orientation-${orientation}`);
        const layout = await page.evaluate(() => {
          const board = document.querySelector('#board cg-board').getBoundingClientRect();
          const letters = [...document.querySelectorAll('#board coords.files coord')].map((coord) => {
            const range = document.createRange();
            range.selectNodeContents(coord);
            const glyph = range.getBoundingClientRect();
            return { letter: coord.textContent, left: glyph.left, right: glyph.right };
          });
          const { left, right, top, bottom, width, height } = board;
          return { board: { left, right, top, bottom, width, height }, letters,
            pageWidth: document.documentElement.scrollWidth, innerWidth, innerHeight };
        });
        const { board } = layout;
        const letters = layout.letters.sort((a, b) => a.left - b.left);  // as they are shown
        const where = `${orientation} below: ${JSON.stringify(layout)}`;
        assert.ok(Math.abs(board.width - board.height) <= 1, `not square, ${where}`);
        assert.ok(board.width >= 0.8 * Math.min(width, height), `small board, ${where}`);
        assert.ok(board.left >= 0 && board.top >= 0 && board.right <= width && board.bottom <= height,
          `board cut off, ${where}`);
        assert.ok(layout.pageWidth <= width, `page wider than the screen, ${where}`);
        const files = orientation === 'white' ? 'abcdefgh' : 'hgfedcba';
        assert.equal(letters.map((l) => l.letter.toLowerCase()).join(''), files);
        letters.forEach((l, column) => {
          const square = board.width / 8;
          const from = board.left + column * square;
          assert.ok(l.left >= from && l.right <= from + square, `${l.letter} outside its square, ${where}`);
        });
      }
    } finally {
      await page.setViewportSize({ width: 1100, height: 800 });
    }
  });
}

// Opened from a file, or from a server without the isolation headers, the page cannot run the
// engine's threads: it says so and how to serve it, instead of waiting for the engine forever.
pageTest('a page that cannot run the engine says how to serve it', async () => {
  const plain = await servePage(undefined, { isolate: false });
  const errors = [];
  const onError = (e) => errors.push(e.message);
  page.on('pageerror', onError);
  try {
    for (const [how, url, cause] of [
      ['from a file', `file://${join(webDir, 'dist', 'index.html')}`, /opened from a file/],
      ['from a plain server', plain.url, /this server does not send/],
    ]) {
      await page.goto(url);
      await page.waitForSelector('body[data-engine=unavailable]', { timeout: 10_000 });
      const notice = await page.locator('#notice').textContent();
      assert.ok(await page.locator('#notice').isVisible(), how);
      assert.match(notice, cause, how);
      assert.match(notice, /Cross-Origin-Opener-Policy: same-origin/, how);
      assert.match(notice, /Cross-Origin-Embedder-Policy: require-corp/, how);
      assert.match(notice, /node web\/server\.mjs/, how);
      assert.equal(await page.locator('#status').textContent(), 'No engine: see the note below', how);
      // The board still takes moves in analysis, with no engine behind it.
      await page.check('input[name=mode][value=analyse]');
      await clickSquare('e2');
      await clickSquare('e4');
      await page.waitForFunction(() => document.body.dataset.plies === '1', null, { timeout: 5_000 });
      assert.equal(await page.locator('#status').textContent(), 'No engine: see the note below', how);
    }
    assert.deepEqual(errors, []);
  } finally {
    page.off('pageerror', onError);
    plain.server.close();
  }
});

pageTest('the licence and source links of the page lead to the licence and the source', async () => {
  await page.goto(served.url);
  const link = (text) => page.locator('#licence a', { hasText: text }).getAttribute('href');
  const licence = await fetch(new URL(await link('General Public License'), served.url));
  assert.equal(licence.status, 200);
  assert.match(licence.headers.get('content-type'), /^text\/plain/);
  assert.match(await licence.text(), /GNU GENERAL PUBLIC LICENSE\s+Version 3/);
  const source = await fetch(new URL(await link('Source code'), served.url));
  assert.equal(source.status, 200);
  const archive = Buffer.from(await source.arrayBuffer());
  assert.deepEqual([...archive.subarray(0, 2)], [0x1f, 0x8b]);  // gzip
  const tar = gunzipSync(archive);
  for (const file of ['corvanth/COPYING', 'corvanth/web/src/app.js', 'corvanth/web/package-lock.json', 'corvanth/CMakeLists.txt'])
    assert.ok(tar.includes(Buffer.from(file)), `${file} missing from the source archive`);
});
