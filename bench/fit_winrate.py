#!/usr/bin/env python3
"""Fits the engine's win-rate model to self-play games and measures it on games kept out.

    node bench/match.mjs --engine1 build/corvanth --tc 2+0.02 --games 4000 --concurrency 3 \\
        --random-plies 10 --seed 37 --report games.jsonl
    python3 bench/fit_winrate.py games.jsonl

Every move of a report that carries the mover's score (centipawns, not a mate) gives one
position: its score, the material left (pawn 1, knight and bishop 3, rook 5, queen 9, both
sides) and the game's result for the mover. The model is

    P(win)  = 1 / (1 + exp(-(score - a(x)) / b(x)))
    P(loss) = 1 / (1 + exp(-(-score - a(x)) / b(x)))
    P(draw) = 1 - P(win) - P(loss)

with x the material, clamped to the range the games cover, divided by 58, and a, b cubic
polynomials in x, fitted by maximum likelihood. Games whose start number is a multiple of
--hold-out-every are kept out of the fit (both colours of a start together) and scored by it.
The constants for src/eval/winrate.cpp are printed last. Plain Python, no packages.
"""

import argparse
import json
import math
import sys
from collections import Counter

VALUES = {'p': 1, 'n': 3, 'b': 3, 'r': 5, 'q': 9, 'k': 0}
FAULTS = {'loss on time', 'illegal move', 'crash', 'stall'}
SCALE = 58.0
DEGREE = 3


def board_from_fen(fen):
    """The placement field as a dict square -> piece letter (upper case white)."""
    board = {}
    for r, row in enumerate(fen.split()[0].split('/')):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
            else:
                board[(7 - r) * 8 + f] = ch
                f += 1
    return board


def square(text):
    return (int(text[1]) - 1) * 8 + 'abcdefgh'.index(text[0])


def play(board, move):
    """Plays a move in coordinates on the board: captures, en passant, castling, promotion."""
    frm, to = square(move[0:2]), square(move[2:4])
    piece = board.pop(frm)
    kind = piece.lower()
    if kind == 'p' and frm % 8 != to % 8 and to not in board:
        board.pop(to - 8 if piece == 'P' else to + 8, None)  # en passant
    if kind == 'k' and abs(frm % 8 - to % 8) == 2:
        rank = frm - frm % 8
        rook_from, rook_to = (rank + 7, rank + 5) if to % 8 == 6 else (rank, rank + 3)
        board[rook_to] = board.pop(rook_from)
    if len(move) > 4:
        piece = move[4].upper() if piece.isupper() else move[4].lower()
    board[to] = piece


def material(board):
    return sum(VALUES[p.lower()] for p in board.values())


def positions(record):
    """(score, material, outcome for the mover: 1 win, 0 draw, -1 loss) of each scored move."""
    result = record['result']
    board = board_from_fen(record['fen'])
    white_to_move = record['fen'].split()[1] == 'w'
    opening = len(record['opening'])
    out = []
    for i, move in enumerate(record['moves']):
        k = i - opening
        if k >= 0 and k < len(record['scores']):
            s = record['scores'][k]
            if s is not None and 'cp' in s:
                if result == '1/2-1/2':
                    outcome = 0
                else:
                    outcome = 1 if (result == '1-0') == white_to_move else -1
                out.append((s['cp'], material(board), outcome))
        play(board, move)
        white_to_move = not white_to_move
    return out


def read_games(paths, hold_out_every):
    fit, held, games = [], [], Counter()
    for path in paths:
        with open(path) as f:
            for line in f:
                record = json.loads(line)
                if record['reason'] in FAULTS:
                    games['skipped (fault)'] += 1
                    continue
                kept_out = hold_out_every > 0 and record['start'] % hold_out_every == 0
                games['held out' if kept_out else 'fitted'] += 1
                (held if kept_out else fit).extend(positions(record))
    return fit, held, games


def poly(c, x):
    v = 0.0
    for coefficient in reversed(c):
        v = v * x + coefficient
    return v


def sigmoid(z):
    if z >= 0:
        return 1.0 / (1.0 + math.exp(-z))
    e = math.exp(z)
    return e / (1.0 + e)


def probabilities(params, score, x):
    n = len(params) // 2
    a, b = poly(params[:n], x), poly(params[n:], x)
    return sigmoid((score - a) / b), sigmoid((-score - a) / b), a, b


EPS = 1e-12


def loss_and_gradient(params, data):
    """Mean negative log-likelihood of binned data [(score, x, outcome, count)] and its gradient."""
    n = len(params) // 2
    total, grad, weight = 0.0, [0.0] * len(params), 0
    for score, x, outcome, count in data:
        pw, pl, a, b = probabilities(params, score, x)
        if b <= 0:
            return math.inf, grad
        zw, zl = (score - a) / b, (-score - a) / b
        # Derivatives of P(win) and P(loss) by a and b.
        dw_a, dw_b = -pw * (1 - pw) / b, -pw * (1 - pw) * zw / b
        dl_a, dl_b = -pl * (1 - pl) / b, -pl * (1 - pl) * zl / b
        if outcome > 0:
            p, d_a, d_b = pw, dw_a, dw_b
        elif outcome < 0:
            p, d_a, d_b = pl, dl_a, dl_b
        else:
            p, d_a, d_b = 1 - pw - pl, -(dw_a + dl_a), -(dw_b + dl_b)
        p = max(p, EPS)
        total -= count * math.log(p)
        weight += count
        xk = 1.0
        for k in range(n):
            grad[k] -= count * d_a * xk / p
            grad[n + k] -= count * d_b * xk / p
            xk *= x
    return total / weight, [g / weight for g in grad]


def minimise(f, x0, iterations=400, tolerance=1e-10):
    """BFGS with a backtracking line search."""
    n = len(x0)
    x = list(x0)
    fx, g = f(x)
    h = [[float(i == j) for j in range(n)] for i in range(n)]
    for _ in range(iterations):
        d = [-sum(h[i][j] * g[j] for j in range(n)) for i in range(n)]
        slope = sum(d[i] * g[i] for i in range(n))
        if slope >= 0:
            h = [[float(i == j) for j in range(n)] for i in range(n)]
            d = [-v for v in g]
            slope = -sum(v * v for v in g)
        step = 1.0
        while True:
            xn = [x[i] + step * d[i] for i in range(n)]
            fn, gn = f(xn)
            if fn <= fx + 1e-4 * step * slope or step < 1e-12:
                break
            step /= 2
        if step < 1e-12:
            break
        s = [xn[i] - x[i] for i in range(n)]
        y = [gn[i] - g[i] for i in range(n)]
        sy = sum(s[i] * y[i] for i in range(n))
        done = fx - fn < tolerance
        x, fx, g = xn, fn, gn
        if done:
            break
        if sy > 1e-12:
            hy = [sum(h[i][j] * y[j] for j in range(n)) for i in range(n)]
            yhy = sum(y[i] * hy[i] for i in range(n))
            for i in range(n):
                for j in range(n):
                    h[i][j] += ((sy + yhy) * s[i] * s[j] / (sy * sy)
                                - (hy[i] * s[j] + s[i] * hy[j]) / sy)
    return x, fx


def binned(points, lo, hi):
    counts = Counter((score, min(max(m, lo), hi), outcome) for score, m, outcome in points)
    return [(score, m / SCALE, outcome, c) for (score, m, outcome), c in counts.items()]


def clamp_range(points, least):
    """The material range whose every end value has at least `least` positions beyond it."""
    by_material = Counter(m for _, m, _ in points)
    lo, below = 0, 0
    for m in sorted(by_material):
        below += by_material[m]
        if below >= least:
            lo = m
            break
    hi = max(by_material)
    return lo, min(hi, 78)


def fit(points, lo, hi, degree=DEGREE):
    data = binned(points, lo, hi)
    # A constant model first, then the polynomials from it.
    const, _ = minimise(lambda p: loss_and_gradient(p, data), [100.0, 100.0])
    start = [const[0]] + [0.0] * degree + [const[1]] + [0.0] * degree
    params, value = minimise(lambda p: loss_and_gradient(p, data), start)
    return params, value, const


def per_mille(params, score, x):
    pw, pl, _, _ = probabilities(params, score, x)
    w, l = round(1000 * pw), round(1000 * pl)
    t = min(w + l, 1000)
    return min(w, t), 1000 - t, t - min(w, t)


def report(name, params, points, lo, hi):
    data = binned(points, lo, hi)
    value, _ = loss_and_gradient(params, data)
    # Calibration: predicted and actual expected score by tenths of the prediction.
    bins = [[0.0, 0.0, 0] for _ in range(10)]
    brier = 0.0
    for score, x, outcome, count in data:
        pw, pl, _, _ = probabilities(params, score, x)
        expected = pw + 0.5 * (1 - pw - pl)
        actual = (outcome + 1) / 2
        k = min(int(expected * 10), 9)
        bins[k][0] += count * expected
        bins[k][1] += count * actual
        bins[k][2] += count
        for p, hit in ((pw, outcome > 0), (1 - pw - pl, outcome == 0), (pl, outcome < 0)):
            brier += count * (p - hit) ** 2
    n = sum(c for *_, c in data)
    print(f'{name}: log-loss {value:.4f}, Brier {brier / n:.4f} over {n} positions')
    return value, bins


def shares_loss(fit_points, points):
    shares = Counter(o for *_, o in fit_points)
    n = sum(shares.values())
    return -sum(math.log(shares[o] / n) for *_, o in points) / len(points)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('reports', nargs='+', help='match.mjs --report files')
    parser.add_argument('--hold-out-every', type=int, default=5,
                        help='start numbers divisible by this are kept out (0: none)')
    parser.add_argument('--least', type=int, default=2000,
                        help='positions the clamped low end of the material range must hold')
    args = parser.parse_args()
    fit_points, held_points, games = read_games(args.reports, args.hold_out_every)
    if not fit_points:
        sys.exit('fit_winrate.py: no scored positions in the reports')
    print('games:', ', '.join(f'{k} {v}' for k, v in sorted(games.items())))
    outcomes = Counter(o for *_, o in fit_points)
    print(f'fitted positions {len(fit_points)} (wins {outcomes[1]}, draws {outcomes[0]}, '
          f'losses {outcomes[-1]}); held-out positions {len(held_points)}')
    lo, hi = clamp_range(fit_points, args.least)
    print(f'material clamped to {lo}..{hi}')
    params, value, const = fit(fit_points, lo, hi)
    n = len(params) // 2
    print(f'fit log-loss {value:.4f}; without material: a = {const[0]:.1f}, b = {const[1]:.1f}')
    for m in (hi, 60, 45, 30, 20, lo):
        x = min(max(m, lo), hi) / SCALE
        a, b = poly(params[:n], x), poly(params[n:], x)
        shown = ' '.join(f'{s:+d}: {"/".join(map(str, per_mille(params, s, x)))}'
                         for s in (0, 50, 100, 200, 400))
        print(f'  material {m:2d}: a {a:6.1f} b {b:6.1f}   {shown}')
    if held_points:
        print('held-out games:')
        _, bins = report('  model', params, held_points, lo, hi)
        report('  without material', [const[0]] + [0.0] * (n - 1) + [const[1]] + [0.0] * (n - 1),
               held_points, lo, hi)
        print(f'  result shares alone: log-loss {shares_loss(fit_points, held_points):.4f}')
        print('  expected score, predicted vs actual, by tenths of the prediction:')
        for k, (predicted, actual, count) in enumerate(bins):
            if count:
                print(f'    {k / 10:.1f}-{(k + 1) / 10:.1f}: {predicted / count:.3f} vs '
                      f'{actual / count:.3f} ({count} positions)')
    print('constants for src/eval/winrate.cpp:')
    print('constexpr double A[4] = {' + ', '.join(f'{c:.4f}' for c in params[:n]) + '};')
    print('constexpr double B[4] = {' + ', '.join(f'{c:.4f}' for c in params[n:]) + '};')
    print(f'constexpr int MATERIAL_MIN = {lo}, MATERIAL_MAX = {hi};')


if __name__ == '__main__':
    main()
