"""The win-rate fit: what a report's moves give as positions, and the fit on games of a known model."""

import math
import os
import random
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..'))
import fit_winrate as fw  # noqa: E402


class Positions(unittest.TestCase):
    def test_material_and_outcome_follow_the_moves(self):
        # After the opening e2e4 d7d5: exd5 (pawn taken), Qxd5, then a score-less move and a
        # mate score, which give no position; black wins, so white's moves are losses.
        record = {
            'fen': 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
            'opening': ['e2e4', 'd7d5'], 'result': '0-1',
            'moves': ['e2e4', 'd7d5', 'e4d5', 'd8d5', 'b1c3', 'd5e5', 'g1e2'],
            'scores': [{'depth': 9, 'cp': 30}, {'depth': 9, 'cp': -20}, None,
                       {'depth': 9, 'mate': 5}, {'depth': 9, 'cp': 15}],
        }
        self.assertEqual(fw.positions(record), [(30, 78, -1), (-20, 77, 1), (15, 76, -1)])

    def test_special_moves(self):
        # En passant, castling on both wings (the rook moves too: no piece is lost), promotion.
        cases = [
            ('4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1', ['e5d6'], 1),
            ('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['e1g1', 'e8c8'], 20),
            ('8/4P3/8/8/8/8/k7/4K3 w - - 0 1', ['e7e8q'], 9),
            ('8/8/8/8/8/8/k3p3/3RK3 b - - 0 1', ['e2d1n'], 3),
        ]
        for fen, moves, left in cases:
            board = fw.board_from_fen(fen)
            for m in moves:
                fw.play(board, m)
            self.assertEqual(fw.material(board), left, fen)
            self.assertEqual(len([p for p in board.values() if p in 'kK']), 2, fen)
        board = fw.board_from_fen('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1')
        fw.play(board, 'e1g1')
        fw.play(board, 'e8c8')
        self.assertEqual({sq: board[sq] for sq in (0, 5, 6, 58, 59, 63)},
                         {0: 'R', 5: 'R', 6: 'K', 58: 'k', 59: 'r', 63: 'r'})


class Fit(unittest.TestCase):
    def test_recovers_the_model_that_played_the_games(self):
        # Outcomes drawn from a = 150 - 60 x, b = 60 + 40 x at four materials: the fit finds
        # those curves back within the noise of 40000 positions.
        rng = random.Random(7)
        truth = [150.0, -60.0, 0.0, 0.0, 60.0, 40.0, 0.0, 0.0]
        points = []
        for _ in range(40000):
            m = rng.choice([10, 30, 50, 70])
            score = rng.randrange(-400, 401, 25)
            pw, pl, _, _ = fw.probabilities(truth, score, m / fw.SCALE)
            u = rng.random()
            points.append((score, m, 1 if u < pw else -1 if u < pw + pl else 0))
        params, _, _ = fw.fit(points, 10, 70)
        n = len(params) // 2
        for m in (10, 30, 50, 70):
            x = m / fw.SCALE
            self.assertAlmostEqual(fw.poly(params[:n], x), fw.poly(truth[:4], x), delta=12, msg=m)
            self.assertAlmostEqual(fw.poly(params[n:], x), fw.poly(truth[4:], x), delta=8, msg=m)
        w, d, l = fw.per_mille(params, 100, 0.5)
        self.assertEqual(w + d + l, 1000)
        self.assertTrue(math.isfinite(params[0]))


if __name__ == '__main__':
    unittest.main()
