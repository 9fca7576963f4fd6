// The page's side of UCI: the engine runs in a Web Worker; each message out is one command,
// each message back one line. One search at a time: a new one first stops the running one
// and waits for its bestmove, so an answer never lands on the wrong position.

export class Engine {
  // url null: no engine (the page cannot run one); commands go nowhere, searches end at once.
  constructor(url, onLine) {
    this.onLine = onLine || (() => {});
    this.waiting = [];        // { test(line), done(line) } until a matching line arrives
    this.search = null;       // the running search: { onInfo, done, promise }
    this.worker = null;
    if (!url) return;
    this.worker = new Worker(url);
    this.worker.onmessage = (event) => this.receive(String(event.data));
    this.worker.onerror = (event) => this.onLine(`worker error: ${event.message || event}`, 'error');
  }

  send(command) {
    if (!this.worker) return;
    this.onLine(command, 'out');
    this.worker.postMessage(command);
  }

  receive(line) {
    this.onLine(line, 'in');
    if (this.search) {
      if (line.startsWith('bestmove')) {
        const search = this.search;
        this.search = null;
        const [, move, , ponder] = line.split(/\s+/);
        search.done({ move, ponder });
      } else if (line.startsWith('info ')) {
        this.search.onInfo(line);
      }
    }
    const i = this.waiting.findIndex((w) => w.test(line));
    if (i >= 0) this.waiting.splice(i, 1)[0].done(line);
  }

  waitFor(test) {
    return new Promise((done) => this.waiting.push({ test, done }));
  }

  // uci, then isready: resolves with the id name once the engine answered both.
  async start() {
    let name = '';
    const id = this.waitFor((line) => line.startsWith('id name ')).then((line) => { name = line.slice(8); });
    const ok = this.waitFor((line) => line === 'uciok');
    this.send('uci');
    await Promise.all([id, ok]);
    await this.ready();
    return name;
  }

  ready() {
    const answer = this.waitFor((line) => line === 'readyok');
    this.send('isready');
    return answer;
  }

  setOption(name, value) {
    this.send(value === undefined ? `setoption name ${name}` : `setoption name ${name} value ${value}`);
  }

  // Starts a search after the running one (if any) has ended; resolves with its bestmove.
  async go(position, limits, onInfo) {
    if (!this.worker) return { move: undefined, ponder: undefined };
    // Two callers may wait for the same search to end: the later one stops the earlier's.
    while (this.search) await this.stop();
    let done;
    const promise = new Promise((resolve) => { done = resolve; });
    this.search = { onInfo: onInfo || (() => {}), done, promise };
    this.send(position);
    this.send(`go ${limits}`);
    return promise;
  }

  // Ends the running search; resolves once its bestmove is in.
  async stop() {
    if (!this.search) return;
    const { promise } = this.search;
    this.send('stop');
    await promise;
  }

  get searching() {
    return this.search !== null;
  }

  quit() {
    this.send('quit');
  }
}

// The fields of an info line that carries a line of play; null for the others.
export function parseInfo(line) {
  const words = line.split(/\s+/);
  const pv = words.indexOf('pv');
  if (pv < 0) return null;
  const info = { multipv: 1, depth: 0, score: null, bound: null, nodes: 0, pv: words.slice(pv + 1).filter(Boolean) };
  for (let i = 1; i < pv; i++) {
    const w = words[i];
    if (w === 'depth') info.depth = Number(words[++i]);
    else if (w === 'seldepth') info.seldepth = Number(words[++i]);
    else if (w === 'multipv') info.multipv = Number(words[++i]);
    else if (w === 'nodes') info.nodes = Number(words[++i]);
    else if (w === 'nps') info.nps = Number(words[++i]);
    else if (w === 'time') info.time = Number(words[++i]);
    else if (w === 'score') {
      const kind = words[++i];
      info.score = { kind, value: Number(words[++i]) };
    } else if (w === 'lowerbound' || w === 'upperbound') info.bound = w;
  }
  return info.score ? info : null;
}
