// Staged move picker: one kind of move per stage, best score first, legality tested on hand-out.
#pragma once

#include "movegen/movegen.h"

// The history counters: one per side, piece kind and destination square.
constexpr int HISTORY_SIZE = 2 * 8 * 64;
inline int historyIndex(int side, Move m) { return side * 512 + movePc(m) * 64 + moveTo(m); }

// What the node searches learn about move order and hand to the picker: history counters by
// side, piece kind and destination. The table move and the ply's two killers are the node's
// and come to the picker as arguments.
struct Heuristics {
    uint32_t history[HISTORY_SIZE];
};

// The order of captures and promotions among themselves: the most valuable victim first, then
// the least valuable attacker, a promotion adding its kind.
inline int32_t mvvLva(Move m) { return moveProm(m) + 6 * moveCapt(m) - movePc(m); }

// Called when the table move fails its test in this position (a diagnostic for the dump file).
struct BadHashMoveReport {
    void (*report)(void* user, const Position& pos, Move m) = nullptr;
    void* user = nullptr;
};

// Start indices of the six stage lists in the stage table.
enum StageList : int {
    LIST_EVASIONS = 0,
    LIST_NORMAL = 3,
    LIST_FUTILITY_HASH = 10,
    LIST_FUTILITY_NO_HASH = 18,
    LIST_QUIESCENCE = 24,
    LIST_QUIESCENCE_CHECKS = 27,
};

// Stage codes.
enum StageCode : int {
    STAGE_EVASIONS = 1,
    STAGE_HASH = 2,
    STAGE_GOOD_CAPTURES = 5,
    STAGE_QUIESCENCE_CAPTURES = 6,
    STAGE_LOSING_CAPTURES = 7,
    STAGE_KILLERS = 8,
    STAGE_QUIETS = 9,
    STAGE_PASSER_PUSHES = 10,
    STAGE_PASSER_PUSHES_ALL = 11,
    STAGE_QUIET_CHECKS = 12,
    STAGE_SAFE_QUIET_CHECKS = 13,
    STAGE_QUIET_CHECKS_ALL = 14,
    STAGE_END = 15,
};

// The six stage lists, each a run of codes after its start index, ended by STAGE_END.
// clang-format off
inline constexpr int32_t stageTable[31] = {
    0, STAGE_EVASIONS, STAGE_END,
    0, STAGE_HASH, STAGE_GOOD_CAPTURES, STAGE_KILLERS, STAGE_QUIETS, STAGE_LOSING_CAPTURES,
    STAGE_END,
    0, STAGE_HASH, STAGE_GOOD_CAPTURES, STAGE_KILLERS, STAGE_QUIET_CHECKS, STAGE_PASSER_PUSHES,
    STAGE_LOSING_CAPTURES, STAGE_END,
    0, STAGE_GOOD_CAPTURES, STAGE_QUIET_CHECKS_ALL, STAGE_PASSER_PUSHES_ALL,
    STAGE_LOSING_CAPTURES, STAGE_END,
    0, STAGE_QUIESCENCE_CAPTURES, STAGE_END,
    0, STAGE_QUIESCENCE_CAPTURES, STAGE_SAFE_QUIET_CHECKS, STAGE_END,
};
// clang-format on

struct MovePicker {
    int32_t stage;
    Move hashMove;
    Move killer1, killer2;
    int32_t depth;
    int32_t side;
    int32_t next;
    MoveList list;
    int32_t postponedCount;
    ScoredMove postponed[128];
    const uint32_t* history;
    BadHashMoveReport badHashMove;
};

// hashMove: the node's table move, or 0; the futility list without one ignores it. killers: the
// ply's two, or null for none.
void pickerInit(const Position& pos, MovePicker& picker, const Heuristics& heur, Move hashMove,
                const Move* killers, int depth, int startIndex, BadHashMoveReport badHashMove = {});
// Next move, or MOVE_NONE when the lists are used up; *score receives its score if not null.
Move pickerNext(const Position& pos, MovePicker& picker, Bitboard pinned, Bitboard targets,
                int32_t* score = nullptr);
inline int currentStage(const MovePicker& picker) { return stageTable[picker.stage]; }
