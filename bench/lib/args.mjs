// Command-line flags for the bench tools: `--name value`, `--name` alone for a switch, a few
// flags that take several values (`--sprt 0 10 0.05 0.05`), repeatable flags gathered in a list.

export class UsageError extends Error {}

// table: { flag: { values: 0 | n (default 1), repeat: bool, default } }
export function parseFlags(argv, table) {
    const out = {};
    for (const [name, s] of Object.entries(table)) {
        out[name] = s.repeat ? [] : s.default ?? (s.values === 0 ? false : undefined);
    }
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (!arg.startsWith('--')) throw new UsageError(`unexpected argument "${arg}"`);
        const [name, inline] = arg.slice(2).split(/=(.*)/s);
        const s = table[name];
        if (!s) throw new UsageError(`unknown flag --${name}`);
        const count = s.values ?? 1;
        if (count === 0) {
            out[name] = true;
            continue;
        }
        let values;
        if (inline !== undefined && count === 1) {
            values = [inline];
        } else {
            values = argv.slice(i + 1, i + 1 + count);
            if (values.length < count) throw new UsageError(`--${name} takes ${count} value${count > 1 ? 's' : ''}`);
            i += count;
        }
        const value = count === 1 ? values[0] : values;
        if (s.repeat) out[name].push(value);
        else out[name] = value;
    }
    return out;
}

export function intFlag(value, name, { min = -Infinity } = {}) {
    if (value === undefined) return undefined;
    if (!/^-?\d+$/.test(String(value)) || Number(value) < min) {
        throw new UsageError(`--${name} takes a whole number${min > -Infinity ? ` of at least ${min}` : ''}, not "${value}"`);
    }
    return Number(value);
}

export function numberFlag(value, name) {
    const n = Number(value);
    if (value === undefined || value === '' || !Number.isFinite(n)) throw new UsageError(`--${name}: "${value}" is not a number`);
    return n;
}

// "NAME=VALUE" of an engine option.
export function optionPair(text, flag) {
    const at = text.indexOf('=');
    if (at <= 0) throw new UsageError(`--${flag} takes NAME=VALUE, not "${text}"`);
    return [text.slice(0, at).trim(), text.slice(at + 1).trim()];
}
