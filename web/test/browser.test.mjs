// The page in headless Chromium, served as `npm start` serves it: the engine starts, plays a
// game of legal moves against another Corvanth (the same WebAssembly build under Node), and
// analyses with the chosen number of lines until stopped. A failing test leaves a screenshot
// in test-artifacts/ (or CORVANTH_ARTIFACTS).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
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
