#!/usr/bin/env python3
"""The rules of chess and Chess960 for the bench scripts, written apart from the engine so that
they can check it: the legal moves of a position in UCI text (castling as the king's move to
its square, in Chess960 as the king taking its own rook), playing them, check, repetition keys,
random Chess960 start arrays, and a plain perft counter:

    python3 bench/chessrules.py perft FEN DEPTH [--chess960]

Slow by design: every pseudo-legal move is played on a copy and kept when its king is safe."""

import sys

START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
KNIGHT_STEPS = ((1, 2), (2, 1), (2, -1), (1, -2), (-1, -2), (-2, -1), (-2, 1), (-1, 2))
KING_STEPS = ((1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0, -1), (1, -1))
STRAIGHT = ((1, 0), (-1, 0), (0, 1), (0, -1))
DIAGONAL = ((1, 1), (1, -1), (-1, 1), (-1, -1))


def square_name(s):
    return "abcdefgh"[s % 8] + str(s // 8 + 1)


def start_array(rng):
    """A random Chess960 start position: bishops on both colours, the king between the rooks.
    Castling rights are Shredder letters or, for about half the arrays, KQkq."""
    files = [None] * 8
    files[rng.choice((1, 3, 5, 7))] = "B"  # b1 is a light square
    files[rng.choice((0, 2, 4, 6))] = "B"
    for piece in "QNN":
        free = [f for f in range(8) if files[f] is None]
        files[rng.choice(free)] = piece
    free = [f for f in range(8) if files[f] is None]
    for f, piece in zip(free, "RKR"):
        files[f] = piece
    row = "".join(files)
    long_rook, short_rook = "ABCDEFGH"[free[0]], "ABCDEFGH"[free[2]]
    rights = "KQkq" if rng.random() < 0.5 else short_rook + long_rook + (short_rook + long_rook).lower()
    return "%s/pppppppp/8/8/8/8/PPPPPPPP/%s w %s - 0 1" % (row.lower(), row, rights)


class Position:
    def __init__(self, fen=START, chess960=False):
        fields = fen.split()
        self.chess960 = chess960
        self.sq = ["."] * 64  # a1 = 0 ... h8 = 63
        for i, row in enumerate(fields[0].split("/")):
            f = 0
            for c in row:
                if c.isdigit():
                    f += int(c)
                else:
                    self.sq[(7 - i) * 8 + f] = c
                    f += 1
        self.white = fields[1] == "w"
        # Castling rights as the squares of their rooks; the king's square is where it stands.
        self.rooks = set()
        for c in fields[2] if len(fields) > 2 else "-":
            self._right(c)
        self.ep = -1
        if len(fields) > 3 and fields[3] != "-":
            self.ep = "abcdefgh".index(fields[3][0]) + 8 * (int(fields[3][1]) - 1)
        self.fifty = int(fields[4]) if len(fields) > 4 else 0
        self.seen = {}
        self.remember()

    def _right(self, c):
        if c == "-":
            return
        white = c.isupper()
        base = 0 if white else 56
        king, rook = ("K", "R") if white else ("k", "r")
        if self.sq[base:base + 8].count(king) != 1:
            return
        kf = self.sq.index(king, base, base + 8) - base
        u = c.upper()
        if not self.chess960:
            if u in "KQ" and kf == 4 and self.sq[base + (7 if u == "K" else 0)] == rook:
                self.rooks.add(base + (7 if u == "K" else 0))
            return
        if u == "K":
            files = [f for f in range(kf + 1, 8) if self.sq[base + f] == rook][-1:]
        elif u == "Q":
            files = [f for f in range(kf) if self.sq[base + f] == rook][:1]
        else:
            f = "ABCDEFGH".find(u)
            files = [f] if f >= 0 and self.sq[base + f] == rook else []
        # One rook per wing: a later letter for a wing already named is dropped.
        for f in files:
            if not any((r - base > kf) == (f > kf) for r in self.rooks if r // 8 == base // 8):
                self.rooks.add(base + f)

    def key(self):
        return ("".join(self.sq), self.white, tuple(sorted(self.rooks)), self.ep)

    def remember(self):
        k = self.key()
        self.seen[k] = self.seen.get(k, 0) + 1
        return self.seen[k]

    def mine(self, c, white=None):
        white = self.white if white is None else white
        return c != "." and c.isupper() == white

    def attacked(self, s, by_white):
        own = lambda c: c != "." and c.isupper() == by_white
        file, rank = s % 8, s // 8

        def at(df, dr):
            f, r = file + df, rank + dr
            return self.sq[f + 8 * r] if 0 <= f < 8 and 0 <= r < 8 else "."

        pawn_rank = -1 if by_white else 1
        if any(own(at(df, pawn_rank)) and at(df, pawn_rank) in "Pp" for df in (-1, 1)):
            return True
        if any(own(at(*d)) and at(*d) in "Nn" for d in KNIGHT_STEPS):
            return True
        if any(own(at(*d)) and at(*d) in "Kk" for d in KING_STEPS):
            return True
        for dirs, sliders in ((STRAIGHT, "RrQq"), (DIAGONAL, "BbQq")):
            for df, dr in dirs:
                f, r = file + df, rank + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    c = self.sq[f + 8 * r]
                    if c != ".":
                        if own(c) and c in sliders:
                            return True
                        break
                    f, r = f + df, r + dr
        return False

    def king_square(self, white):
        return self.sq.index("K" if white else "k")

    def in_check(self):
        return self.attacked(self.king_square(self.white), not self.white)

    def bare_kings(self):
        return all(c in ".Kk" for c in self.sq)

    def _pseudo(self):
        """(text, from, to, promotion, castling rook or None)"""
        out = []
        forward = 8 if self.white else -8
        for s, p in enumerate(self.sq):
            if not self.mine(p):
                continue
            file, rank = s % 8, s // 8
            kind = p.upper()
            if kind == "P":
                last = rank + (1 if self.white else -1) in (0, 7)
                targets = []
                t = s + forward
                if self.sq[t] == ".":
                    targets.append(t)
                    if rank == (1 if self.white else 6) and self.sq[t + forward] == ".":
                        targets.append(t + forward)
                for df in (-1, 1):
                    if 0 <= file + df < 8:
                        t = s + forward + df
                        if (self.sq[t] != "." and not self.mine(self.sq[t])) or t == self.ep:
                            targets.append(t)
                for t in targets:
                    for prom in ("q", "r", "b", "n") if last else ("",):
                        out.append((square_name(s) + square_name(t) + prom, s, t, prom, None))
                continue
            if kind in "NK":
                steps, slide = (KNIGHT_STEPS if kind == "N" else KING_STEPS), False
            else:
                steps = STRAIGHT if kind == "R" else DIAGONAL if kind == "B" else STRAIGHT + DIAGONAL
                slide = True
            for df, dr in steps:
                f, r = file + df, rank + dr
                while 0 <= f < 8 and 0 <= r < 8:
                    t = f + 8 * r
                    if self.mine(self.sq[t]):
                        break
                    out.append((square_name(s) + square_name(t), s, t, "", None))
                    if self.sq[t] != "." or not slide:
                        break
                    f, r = f + df, r + dr
        out.extend(self._castling())
        return out

    def _castling(self):
        base = 0 if self.white else 56
        king = self.king_square(self.white)
        out = []
        for rook in sorted(self.rooks):
            if rook // 8 != base // 8:
                continue
            short = rook > king
            king_to, rook_to = base + (6 if short else 2), base + (5 if short else 3)
            span = lambda a, b: range(min(a, b), max(a, b) + 1)
            passed = set(span(king, king_to)) | set(span(rook, rook_to))
            if any(self.sq[s] != "." for s in passed - {king, rook}):
                continue
            if any(self.attacked(s, not self.white) for s in span(king, king_to)):
                continue
            to = rook if self.chess960 else king_to
            out.append((square_name(king) + square_name(to), king, to, "", rook))
        return out

    def castling_moves(self):
        """The texts of the castling moves among the pseudo-legal ones."""
        return {move[0] for move in self._castling()}

    def _after(self, move):
        text, f, t, prom, rook = move
        child = Position.__new__(Position)
        child.chess960 = self.chess960
        child.sq = self.sq[:]
        child.white = not self.white
        child.seen = self.seen
        child.ep = -1
        piece = self.sq[f]
        base = 0 if self.white else 56
        if rook is not None:
            short = rook > f
            child.sq[f] = child.sq[rook] = "."
            child.sq[base + (6 if short else 2)] = piece
            child.sq[base + (5 if short else 3)] = self.sq[rook]
            capture = False
        else:
            capture = self.sq[t] != "."
            if piece in "Pp" and t == self.ep:
                child.sq[t - 8 if self.white else t + 8] = "."
                capture = True
            child.sq[f] = "."
            child.sq[t] = (prom.upper() if self.white else prom) if prom else piece
            if piece in "Pp" and abs(t - f) == 16:
                child.ep = (f + t) // 2
        gone = {f, t} | ({rook} if rook is not None else set())
        child.rooks = {r for r in self.rooks
                       if r not in gone and not (piece in "Kk" and r // 8 == base // 8)}
        child.fifty = 0 if piece in "Pp" or capture else self.fifty + 1
        return child

    def legal(self):
        """Legal moves by their UCI text, each with the position after it."""
        moves = {}
        for move in self._pseudo():
            child = self._after(move)
            if not child.attacked(child.king_square(self.white), child.white):
                moves[move[0]] = child
        return moves

    def play(self, text):
        """Plays a legal move; returns how often the position after it has now been seen."""
        child = self.legal()[text]
        self.sq, self.white, self.rooks = child.sq, child.white, child.rooks
        self.ep, self.fifty = child.ep, child.fifty
        return self.remember()


def perft(pos, depth):
    if depth == 0:
        return 1
    moves = pos.legal()
    if depth == 1:
        return len(moves)
    return sum(perft(child, depth - 1) for child in moves.values())


def main(argv):
    args = [a for a in argv if a != "--chess960"]
    if len(args) != 3 or args[0] != "perft":
        print("usage: chessrules.py perft FEN DEPTH [--chess960]", file=sys.stderr)
        return 2
    fen = START if args[1] == "startpos" else args[1]
    print(perft(Position(fen, "--chess960" in argv), int(args[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
