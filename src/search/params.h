// The settings one search reads at speed, converted from the engine options before each search.
// Fields are named by what they do; the option table keeps the UCI names.
#pragma once

#include <cstdint>

#include "eval/eval.h"

// clang-format off
struct SearchParams {
    // Transposition table and principal variation
    int32_t useTable;                 // probe and store in the node searches
    int32_t storePvInTable;           // write each iteration's PV into the table
    // Opening book
    int32_t useBook;
    int32_t bookMoveLimit;            // last game ply at which the book is asked
    int32_t showBookMoves;            // list the candidates with their shares
    // Null move
    int32_t nullMove;
    int32_t nullVerification;         // verify a deep null-move cutoff
    int32_t nullOnlyAboveBeta;        // try the null move only when the evaluation reaches beta
    int32_t nullThreatDetection;      // a failed null move in a reduced line marks a threat
    // Extensions
    int32_t recaptureExtensionZeroWindow;
    // Internal iterative deepening
    int32_t iid;
    int32_t iidResearchOnFailLow;     // search again with the full window when it fails low
    int32_t iidMinDepth;
    // Quiescence
    int32_t deltaPruning;
    int32_t deltaZeroWindowOnly;
    int32_t deltaMargin;
    int32_t quiescenceCheckPlies;     // plies of quiet checks below the horizon
    // Razoring
    int32_t razoring;
    int32_t razorMaxDepth;
    int32_t razorMargin;              // per ply: how far below beta the evaluation must be
    int32_t razorCutoffMargin;        // per ply: how far below beta quiescence must stay
    // Futility pruning
    int32_t futility;
    int32_t futilityMaxDepth;
    int32_t futilityMargin;
    int32_t futilityMarginPerPly;
    // Late-move reductions in zero-window nodes
    int32_t lmr;
    int32_t lmrMinDepth;
    int32_t lmrMinMoveNumber;
    int32_t lmrDeep;                  // a second ply of reduction
    int32_t lmrDeepMinDepth;
    int32_t lmrDeepMinMoveNumber;
    int32_t lmrQuietsOnly;            // only quiet moves and losing captures count as late
    // Late-move reductions in PV nodes
    int32_t pvLmr;
    int32_t pvLmrMinMoveNumber;
    int32_t pvLmrDeep;
    int32_t pvLmrDeepMinMoveNumber;
    // Output and clock
    int32_t showCurrentLine;          // the periodic info line carries the current line
    int32_t timeBufferMs;             // kept back from the clock for the GUI's overhead
    int32_t multiPv;                  // root moves given exact scores and lines (1: the best)
    int32_t showWdl;                  // lines with a score carry win, draw and loss chances
    int32_t earlyLines;               // score and line from the first iteration on
    int32_t analyseMode;              // a GUI's analysis: table kept, no book, full strength
    // Endgame tables
    int32_t tbProbeDepth;             // the least depth left at which a node probes
    int32_t tbRule50;                 // wins that the fifty-move rule spoils count as draws
    int32_t tbProbeLimit;             // the most pieces a node probes with
    // Playing strength for people
    int32_t limitStrength;            // play at the level of `elo` instead of full strength
    int32_t elo;
    int32_t strengthSeed;             // the seed of every game; 0: a new one each game
    uint64_t gameSeed;                // the seed of this game's choices (set by go)
    // Evaluation
    int32_t useNnue;                  // the network evaluates (not at a limited strength)
    EvalParams eval;
};
// clang-format on

// The node searches' fixed numbers, each with its reason; what an option sets is above. Scores
// are centipawns, depths plies; piece counts take in kings and pawns.

// A PV node without a table move first searches this much shallower to find one.
constexpr int IID_REDUCTION = 2;
// At depth 1 a pass would save nothing over the quiescence search.
constexpr int NULL_MIN_DEPTH = 2;
// The king and at least one piece: with pawns alone, zugzwang makes a pass lie.
constexpr int NULL_MIN_NON_PAWNS = 2;
// A pass that still fails high at this much less depth is a safe cut.
constexpr int NULL_REDUCTION = 4;
// Only a cut this deep is worth searching the node again to verify it.
constexpr int NULL_VERIFY_MIN_DEPTH = 6;
// The verification searches the node itself, this much shallower.
constexpr int NULL_VERIFY_REDUCTION = 5;
// In a reduced line, a pass failing this far below beta shows a threat to this side ...
constexpr int NULL_THREAT_MARGIN = 100;
// ... that only matters when the node's evaluation was within this of beta.
constexpr int NULL_THREAT_EVAL_MARGIN = 50;
// Taking back is extended when the opponent's capture left us this far below our parent's view.
constexpr int RECAPTURE_MARGIN = 50;
// With this many pieces or fewer, a capture of a minor piece or more decides: it is extended.
constexpr int ENDGAME_CAPTURE_PIECES = 7;
// An exact answer of the endgame tables is stored this much deeper, so that shallower visits cut.
constexpr int TB_STORE_DEPTH_BONUS = 6;
// Every history counter halves once one passes this: old successes fade, new ones count.
constexpr uint32_t HISTORY_LIMIT = 16383;
