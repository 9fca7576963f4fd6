// The settings one search reads at speed, converted from the engine options before each search.
// Fields are named by what they do; the option table keeps the UCI names.
#pragma once

#include <cstdint>

#include "eval/eval.h"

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
    int32_t nullVerification;         // verify a null-move cutoff at depth 6 and more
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
