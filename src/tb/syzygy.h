// Syzygy endgame tables through the Fathom prober: loading a path, and probes that read a
// Position. The prober keeps one set of tables per process; `Tablebases` records which.
#pragma once

#include <cstdint>
#include <string>

#include "board/movelist.h"
#include "board/position.h"

// Outcome for the side to move. A cursed win and a blessed loss are a win and a loss that the
// fifty-move rule turns into draws.
enum class TbWdl : int { Loss = -2, BlessedLoss = -1, Draw = 0, CursedWin = 1, Win = 2 };

// "Loss", "BlessedLoss", "Draw", "CursedWin", "Win": the prober's own names.
const char* tbWdlName(TbWdl wdl);

// What is loaded. The counts are those of the last load; an empty path loads nothing.
struct Tablebases {
    std::string path;        // the folders loaded, empty ones left out
    int tables = 0;          // tables that probe (a WDL file each, most with a DTZ file beside it)
    int largest = 0;         // pieces in the largest of them, 0 with none
    std::string unreadable;  // the path's folders that could not be read, as given, blank-separated
};

// False in a build without the prober: loads find nothing and probes fail.
bool tbBuiltIn();

// Folder separator in a path: ';' on Windows, ':' elsewhere.
char tbPathSeparator();

// Loads the tables of the path's folders; a path without a folder, or "<empty>", unloads. The
// same folders again keep what is loaded. Every table is mapped here, from the calling thread, so
// that the probes that follow only read. The probes take the record of the last load.
void tbLoad(Tablebases& tb, const std::string& path);

// The WDL tables for the position as if its fifty-move counter were 0 (the search probes after
// captures and pawn moves only). False when the tables cannot answer: castling rights, more
// pieces than the largest table, a table missing. Safe from several threads at once.
bool tbProbeWdl(const Tablebases& tb, const Position& pos, TbWdl& wdl);

// Each legal move ranked by the tables, for the root: higher is better, and moves of equal rank
// keep the same outcome. With DTZ tables a win reached within the fifty-move rule (counting the
// position's counter) ranks 1000, a win nearer the limit, or after a repetition, 1000 less the
// plies it needs, down to cursed wins; draws 0; losses from -1000 up when the rule may save
// them. Without DTZ tables the ranks are 1000 win, 899 cursed win, 0, -899 blessed loss, -1000,
// and with `rule50` off cursed wins and blessed losses rank as wins and losses. The move and its
// rank fill each entry of `ranked` (rank in `score`), in the legal-list order. One thread at a
// time: the DTZ tables are mapped on first use.
struct TbRootRanking {
    MoveList ranked;
    bool byDtz = false;  // ranked by DTZ (else by WDL, some DTZ table missing)
};
bool tbRankRoot(const Tablebases& tb, const Position& pos, bool rule50, TbRootRanking& out);

// Ranks at or above this count as wins, at or below its negative as losses; between, draws
// (including cursed wins and blessed losses when the fifty-move rule counts).
int tbWinRank(bool rule50);

// A table's win or loss in the search: beyond every evaluation, below every mate score, so that
// no GUI shows it as a mate; nearer wins score higher, as mates do.
constexpr int TB_WIN_SCORE = MATE_BOUND - 1 - MAX_PLY;
// The score of an outcome `ply` plies from the root. Cursed wins and blessed losses are draws
// while the fifty-move rule counts, wins and losses otherwise.
int tbScore(TbWdl wdl, int ply, bool rule50);

// Keeps in `list` only its moves of the best rank among them: the moves that keep the best
// outcome, and of a win the ones that still make it within the fifty-move rule. `score` gets the
// root's outcome as a search score. False, with the list untouched, when a move of the list is
// not ranked.
bool tbFilterRoot(const TbRootRanking& ranking, bool rule50, MoveList& list, int& score);

// The position's outcome with its fifty-move counter, its distance to zeroing in plies, and each
// legal move's outcome and distance counted from the position, as the prober's root probe gives
// them. A checkmated side to move is a loss and a stalemate a draw, both at distance 0, with no
// moves. One thread at a time.
struct TbMoveOutcome {
    Move move;
    TbWdl wdl;
    int dtz;
};
struct TbPosition {
    TbWdl wdl = TbWdl::Draw;
    int dtz = 0;
    int count = 0;
    TbMoveOutcome moves[MAX_MOVES];
};
bool tbProbePosition(const Tablebases& tb, const Position& pos, TbPosition& out);
