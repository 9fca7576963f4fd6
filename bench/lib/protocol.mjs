// Reading the commands of a UCI session back: what a go asks for, the game a position sets up.
import { Game, START_FEN } from './rules.mjs';

// The parameters of a go line, read the way GUIs write them.
export function parseGo(text) {
    const words = text.trim().split(/\s+/).slice(1);
    const p = { words };
    for (let i = 0; i < words.length; i++) {
        const w = words[i];
        if (w === 'infinite' || w === 'ponder') p[w] = true;
        else if (w === 'searchmoves') {
            p.searchmoves = words.slice(i + 1);
            break;
        } else if (['wtime', 'btime', 'winc', 'binc', 'movestogo', 'depth', 'nodes', 'mate', 'movetime'].includes(w)) {
            const v = Number.parseInt(words[i + 1], 10);
            p[w] = Number.isNaN(v) ? 0 : v;
            i++;
        }
    }
    return p;
}

// A position command read back: the game it sets up, or null when it cannot be read.
export function parsePosition(text, chess960) {
    const m = /^position\s+(startpos|fen\s+(\S+\s+\S+\s+\S+\s+\S+(?:\s+\d+\s+\d+)?))(?:\s+moves\s*(.*))?$/.exec(text.trim());
    if (!m) return null;
    try {
        const game = new Game(m[2] ?? START_FEN, { chess960, light: true });
        for (const move of (m[3] ?? '').split(/\s+/).filter(Boolean)) if (!game.play(move)) return null;
        return game;
    } catch {
        return null;
    }
}
