// A UCI engine as a child process: lines in and out, each output line stamped on arrival.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';

export const now = () => performance.now();

// Splits a command line into words, with single or double quotes around words that hold blanks.
export function splitCommand(text) {
    const words = [];
    const re = /"([^"]*)"|'([^']*)'|(\S+)/g;
    let m;
    while ((m = re.exec(text))) words.push(m[1] ?? m[2] ?? m[3]);
    return words;
}

// The program and arguments for an engine command. Words naming files that exist are made
// absolute, because the engine runs in a directory of its own; a Windows program runs under Wine.
export function engineArgv(command) {
    const words = splitCommand(command).map((w) => (w.includes('/') && existsSync(w) ? resolve(w) : w));
    if (words.length === 1 && words[0].toLowerCase().endsWith('.exe') && process.platform !== 'win32') {
        words.unshift('wine');
    }
    return words;
}

export class EngineExited extends Error {}

export class Engine {
    // name: for messages; onLine(text, stamp): called for every output line; onExit(code, signal);
    // onErrorLine(text, stamp): called for every line of standard error, which is dropped without it.
    constructor(command, { name = 'engine', onLine = null, onExit = null, onErrorLine = null, env = process.env } = {}) {
        this.name = name;
        this.command = command;
        this.dir = mkdtempSync(join(tmpdir(), 'corvanth-bench-'));
        const [program, ...args] = engineArgv(command);
        this.proc = spawn(program, args, { cwd: this.dir, stdio: ['pipe', 'pipe', onErrorLine ? 'pipe' : 'ignore'], env });
        this.exited = false;
        this.exitCode = null;
        this.exitSignal = null;
        this.queue = [];
        this.waiter = null;
        this.onLine = onLine;
        this.options = new Map(); // option name -> the rest of its `option` line
        this.id = null;
        let partial = '';
        this.proc.stdout.setEncoding('utf8');
        this.proc.stdout.on('data', (chunk) => {
            const stamp = now();
            const parts = (partial + chunk).split('\n');
            partial = parts.pop();
            for (const raw of parts) this.deliver(raw.replace(/\r$/, ''), stamp);
        });
        if (onErrorLine) {
            let errPartial = '';
            this.proc.stderr.setEncoding('utf8');
            this.proc.stderr.on('data', (chunk) => {
                const stamp = now();
                const parts = (errPartial + chunk).split('\n');
                errPartial = parts.pop();
                for (const raw of parts) onErrorLine(raw.replace(/\r$/, ''), stamp);
            });
            // A report cut off by the exit still counts.
            this.proc.stderr.on('end', () => {
                if (errPartial) onErrorLine(errPartial, now());
                errPartial = '';
            });
        }
        this.proc.stdin.on('error', () => {}); // a dead engine is noticed through its exit
        this.exitPromise = new Promise((resolveExit) => {
            const done = (code, signal) => {
                if (this.exited) return;
                this.exited = true;
                this.exitCode = code;
                this.exitSignal = signal;
                this.exitStamp = now();
                if (onExit) onExit(code, signal);
                this.wake();
                resolveExit();
            };
            // 'close' comes after the output is read to its end, so no line is lost.
            this.proc.on('close', done);
            this.proc.on('error', (err) => {
                this.spawnError = err;
                done(null, null);
            });
        });
    }

    deliver(text, stamp) {
        if (this.onLine) this.onLine(text, stamp);
        this.queue.push({ text, stamp });
        this.wake();
    }

    wake() {
        if (this.waiter) {
            const w = this.waiter;
            this.waiter = null;
            w();
        }
    }

    describeExit() {
        if (this.spawnError) return `cannot start (${this.spawnError.message})`;
        return this.exitSignal ? `killed by ${this.exitSignal}` : `exit status ${this.exitCode}`;
    }

    // Writes one line; returns the moment it was handed to the pipe.
    send(line) {
        if (!this.exited && this.proc.stdin.writable) this.proc.stdin.write(line + '\n');
        return now();
    }

    // The next output line ({ text, stamp }), or null when none came within timeoutMs. Throws
    // EngineExited when the output has ended.
    async readLine(timeoutMs) {
        const deadline = now() + timeoutMs;
        while (this.queue.length === 0) {
            if (this.exited) throw new EngineExited(`${this.name}: ${this.describeExit()}`);
            const left = deadline - now();
            if (left <= 0) return null;
            await new Promise((wake) => {
                const timer = setTimeout(wake, left);
                this.waiter = () => {
                    clearTimeout(timer);
                    wake();
                };
            });
        }
        return this.queue.shift();
    }

    // Lines up to the first starting with prefix: { lines, last }; last is null on timeout.
    async waitFor(prefix, timeoutMs) {
        const deadline = now() + timeoutMs;
        const lines = [];
        for (;;) {
            const line = await this.readLine(deadline - now());
            if (!line) return { lines, last: null };
            lines.push(line.text);
            if (line.text.startsWith(prefix)) return { lines, last: line };
        }
    }

    // The name and the options from the lines up to uciok.
    noteIdentity(lines) {
        for (const line of lines) {
            const m = /^option name (.*?) type (.*)$/.exec(line);
            if (m) this.options.set(m[1], m[2]);
            if (line.startsWith('id name ')) this.id = line.slice(8).trim();
        }
    }

    // uci / uciok, the options asked for (refused when the engine has no such option), isready.
    async handshake(options = [], timeoutMs = 30000) {
        this.send('uci');
        const { lines, last } = await this.waitFor('uciok', timeoutMs);
        if (!last) throw new EngineExited(`${this.name}: no uciok within ${timeoutMs / 1000} s`);
        this.noteIdentity(lines);
        for (const [name, value] of options) {
            if (!this.options.has(name)) throw new Error(`${this.name} has no option "${name}"`);
            this.send(`setoption name ${name} value ${value}`);
        }
        await this.ready(timeoutMs);
    }

    async ready(timeoutMs = 30000) {
        this.send('isready');
        if (!(await this.waitFor('readyok', timeoutMs)).last) {
            throw new EngineExited(`${this.name}: no readyok within ${timeoutMs / 1000} s`);
        }
    }

    // quit, then a kill if the engine does not leave within timeoutMs. Returns the exit text.
    async close(timeoutMs = 5000) {
        if (!this.exited) {
            this.send('quit');
            this.proc.stdin.end();
            const timer = setTimeout(() => this.proc.kill('SIGKILL'), timeoutMs);
            await this.exitPromise;
            clearTimeout(timer);
        }
        rmSync(this.dir, { recursive: true, force: true });
        return this.describeExit();
    }

    kill() {
        if (!this.exited) this.proc.kill('SIGKILL');
    }
}
