// Shared by the browser tests and the browser benchmark: the served page, headless Chromium,
// and a UCI engine as a child process.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';
import { serve } from '../server.mjs';

export const webDir = new URL('..', import.meta.url).pathname;

// Debian's chromium; CHROMIUM overrides the path. As root it runs only without its sandbox.
export async function launchChromium() {
  const profile = mkdtempSync(join(tmpdir(), 'corvanth-chromium-'));
  const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args,
    headless: true,
    viewport: { width: 1100, height: 800 },
  });
  const close = async () => {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { context, close };
}

// isolate: false serves the page as a plain server would, without the isolation headers.
export async function servePage(root = join(webDir, 'dist'), { isolate = true } = {}) {
  const server = await serve(root, 0, '127.0.0.1', { isolate });
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// A UCI engine on standard input and output: lines in order, each awaited by a predicate.
export class UciProcess {
  constructor(command, args) {
    this.proc = spawn(command, args, { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = [];
    this.waiters = [];
    createInterface({ input: this.proc.stdout }).on('line', (line) => {
      const i = this.waiters.findIndex((w) => w.test(line));
      if (i >= 0) this.waiters.splice(i, 1)[0].done(line);
      else this.lines.push(line);
    });
  }

  send(line) {
    this.proc.stdin.write(line + '\n');
  }

  waitFor(test) {
    const i = this.lines.findIndex(test);
    if (i >= 0) return Promise.resolve(this.lines.splice(0, i + 1).pop());
    return new Promise((done) => this.waiters.push({ test, done }));
  }

  async bestmove(position, limits) {
    this.lines = [];
    this.send(position);
    this.send(`go ${limits}`);
    const line = await this.waitFor((l) => l.startsWith('bestmove'));
    return line.split(/\s+/)[1];
  }

  quit() {
    this.send('quit');
    return new Promise((done) => this.proc.once('exit', done));
  }
}
