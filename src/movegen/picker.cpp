/*
 * Hands the search one move at a time, generating moves in stages so that a cutoff saves the work
 * of the later ones. pickerInit records the stage list's start and the hash and killer moves; each
 * pickerNext call then picks the best remaining entry, filters it by the rules of its stage, and
 * enters the next stage once the list runs dry. Entering a stage refills the one shared list and
 * scores it. Stored moves are checked in full against the position, generated ones mostly just for
 * legality. The position must be the same at each call for one picker.
 */
#include "movegen/picker.h"

#include "board/attacks.h"
#include "board/tables.h"

namespace {

// Killer 1 scores above killer 2, so it comes first in both the killer stage and the evasions.
constexpr int32_t KILLER1_SCORE = 16388;
constexpr int32_t KILLER2_SCORE = 16386;
// 49152, against 32768 plus the mvvLva value for a good capture.
constexpr int32_t EVASION_HASH_SCORE = 0xC000;
constexpr int32_t GOOD_TACTICAL_BONUS = 0x8000;
constexpr int32_t BAD_TACTICAL_MALUS = 16384;
constexpr int32_t QUIESCENCE_TACTICAL_BONUS = 16384;

// The counters are unsigned but scores compare as signed, so the order holds only while a counter
// stays below 2^31.
inline int32_t historyScore(const uint32_t* history, int side, Move m) {
    return int32_t(history[historyIndex(side, m)]);
}

inline bool isUnderPromotion(Move m) { return moveProm(m) != EMPTY && moveProm(m) != QUEEN; }

// Captures that need no exchange test, since they win at least what they put at risk: a
// capturing queen promotion, or a plain capture of a kind at least the capturer's.
inline bool exchangeSafe(Move m) {
    if (moveProm(m) != EMPTY) return moveProm(m) == QUEEN && moveCapt(m) != EMPTY;
    // Relies on the piece kinds being numbered by rising value: knight takes bishop passes here,
    // bishop takes knight goes on to the exchange test.
    return moveCapt(m) >= movePc(m);
}

// Postponed (or dropped in quiescence) captures: under-promotions and losing exchanges.
inline bool capturePutAside(const Position& pos, Move m) {
    if (isUnderPromotion(m)) return true;
    return !exchangeSafe(m) && see(pos, m) < 0;
}

// Evasions come as a single stage, so the order that stages give elsewhere has to come from score
// bands. From depth 1 up, losing captures and under-promotions are pushed down by the malus; at
// depth 0 and below there is no exchange test, and hash move and killers get no special place.
void scoreEvasions(const Position& pos, MovePicker& p) {
    MoveList& list = p.list;
    for (int i = 0; i < list.count; i++) {
        Move m = list.moves[i].move;
        int32_t score;
        if (p.depth > 0) {
            // Plain equality is enough here: a stored move from another position matches nothing
            // in the generated list.
            if (m == p.hashMove) {
                score = EVASION_HASH_SCORE;
            } else if (isTactical(m)) {
                int32_t h = mvvLva(m);
                if (isUnderPromotion(m))
                    score = h - BAD_TACTICAL_MALUS;
                else if (exchangeSafe(m) || see(pos, m) >= 0)
                    score = h + GOOD_TACTICAL_BONUS;
                else
                    score = h - BAD_TACTICAL_MALUS;
            } else if (m == p.killer1) {
                score = KILLER1_SCORE;
            } else if (m == p.killer2) {
                score = KILLER2_SCORE;
            } else {
                score = historyScore(p.history, p.side, m);
            }
        } else {
            score = isTactical(m) ? mvvLva(m) + QUIESCENCE_TACTICAL_BONUS
                                  : historyScore(p.history, p.side, m);
        }
        list.moves[i].score = score;
    }
}

// No exchange test yet: pickerNext runs it when a capture's turn comes, so captures never reached
// cost nothing.
void scoreCaptures(MoveList& list) {
    for (int i = 0; i < list.count; i++) list.moves[i].score = mvvLva(list.moves[i].move);
}

void scoreHistory(MoveList& list, const uint32_t* history, int side) {
    for (int i = 0; i < list.count; i++)
        list.moves[i].score = historyScore(history, side, list.moves[i].move);
}

// The direction from king to target gives the wing, also in Chess960, where the target is the own
// rook. Comparing with the rebuilt move then settles squares and flags together, and castleAllowed
// covers attacked squares, so no isLegal call follows.
bool castleFits(const Position& pos, Move m) {
    const bool kingSide = moveTo(m) > moveFrom(m);
    return castleAllowed(pos, kingSide) && m == castleMove(pos, kingSide);
}

// Since the capture field must equal the board's content, a move without a capture already has an
// empty destination; only the double step has a further square to test.
bool pawnFits(const Position& pos, Move m) {
    int from = moveFrom(m), to = moveTo(m);
    int us = pos.side, them = us ^ 1;
    if (moveCapt(m) != pos.board[to]) return false;
    if (moveCapt(m) != EMPTY) {
        if (!(pos.occupied[them] & bit(to))) return false;
        if (!(pawnAttacks[from][us] & bit(to))) return false;
        if (isDoubleStep(m)) return false;
    } else if (pawnPush[from][us] & bit(to)) {
        if (isDoubleStep(m)) return false;
    } else if (pawnDoublePush[from][us] & bit(to)) {
        if (!isDoubleStep(m) || (pos.occupied[2] & pawnPush[from][us])) return false;
    } else {
        return false;
    }
    bool lastRank = rankOf(to) == (us == WHITE ? 7 : 0);
    // Promotion piece and promotion flag must both be present on the last rank and both absent
    // elsewhere.
    return lastRank == (moveProm(m) != EMPTY) && lastRank == isPromotion(m);
}

bool pieceFits(const Position& pos, Move m) {
    int from = moveFrom(m), to = moveTo(m);
    if (moveProm(m) != EMPTY || (m & (FLAG_DOUBLE | FLAG_PROMOTION | FLAG_EP))) return false;
    if (moveCapt(m) != pos.board[to]) return false;
    // An own piece on the target matches the board but is refused here.
    if (moveCapt(m) != EMPTY && !(pos.occupied[pos.side ^ 1] & bit(to))) return false;
    // The attacks are computed with the present occupancy, so a slider whose path is now blocked
    // fails.
    return pieceAttacks(movePc(m), from, pos.occupied[2]) & bit(to);
}

// The full check of a move from the table or a killer slot, which may belong to another
// position: piece, geometry, path and legality.
bool moveFits(const Position& pos, Move m, Bitboard pinned) {
    if (m == MOVE_NONE) return false;
    int from = moveFrom(m), to = moveTo(m), pc = movePc(m);
    // Ranges come first, as the kind later selects an attack set; a king as the captured piece is
    // refused too.
    if (pc < PAWN || pc > KING || moveCapt(m) > QUEEN || moveProm(m) > QUEEN) return false;
    if (pos.board[from] != pc || !(pos.occupied[pos.side] & bit(from))) return false;

    if (isEnPassant(m)) {
        if (pc != PAWN || to != pos.epSquare) return false;
        if (!(pawnAttacks[from][pos.side] & bit(to))) return false;
        // The pawn to be taken stands one rank behind the target: for White capturing to d6 (43),
        // on d5 (35).
        int behind = pos.side == WHITE ? to - 8 : to + 8;
        if (!(pos.pieces(pos.side ^ 1, PAWN) & bit(behind))) return false;
        return isLegal(pos, m, pinned);
    }
    if (isCastle(m)) return pc == KING && castleFits(pos, m);
    if (pc == PAWN) return pawnFits(pos, m) && isLegal(pos, m, pinned);
    return pieceFits(pos, m) && isLegal(pos, m, pinned);
}

// There is no bounds check; enterStage adds at most two moves this way, to a list it has just
// emptied.
void addMove(MoveList& list, Move m, int32_t score) {
    list.moves[list.count].move = m;
    list.moves[list.count].score = score;
    list.count++;
}

// Generates and scores the moves of the stage with the given code.
void enterStage(const Position& pos, MovePicker& p, int code, Bitboard targets) {
    MoveList& list = p.list;
    list.count = 0;
    switch (code) {
    case STAGE_EVASIONS:
        genEvasions(pos, list);
        scoreEvasions(pos, p);
        break;
    case STAGE_HASH:
        if (p.hashMove != MOVE_NONE) addMove(list, p.hashMove, 0);
        break;
    case STAGE_GOOD_CAPTURES:
        p.postponedCount = 0;
        genCaptures(pos, list, targets);
        scoreCaptures(list);
        break;
    case STAGE_QUIESCENCE_CAPTURES:
        genCaptures(pos, list, targets);
        scoreCaptures(list);
        break;
    case STAGE_LOSING_CAPTURES:
        // Postponed captures keep the scores they were picked with.
        for (int i = 0; i < p.postponedCount; i++) list.moves[i] = p.postponed[i];
        list.count = p.postponedCount;
        break;
    case STAGE_KILLERS:
        // Killers go in unchecked; pickerNext tests them when their turn comes.
        if (p.killer1 != MOVE_NONE) addMove(list, p.killer1, KILLER1_SCORE);
        if (p.killer2 != MOVE_NONE) addMove(list, p.killer2, KILLER2_SCORE);
        break;
    case STAGE_QUIETS:
        genQuiets(pos, list);
        scoreHistory(list, p.history, p.side);
        break;
    case STAGE_PASSER_PUSHES:
    case STAGE_PASSER_PUSHES_ALL:
        genPasserPushes(pos, list);
        scoreHistory(list, p.history, p.side);
        break;
    default:  // the three quiet-check stages
        genQuietChecks(pos, list);
        scoreHistory(list, p.history, p.side);
        break;
    }
}

// The position of the highest score from `first` on, the earliest among equals. Two running
// maxima, over the odd and the even steps, halve the chain of dependent compares; at the end
// equal scores go to the earlier position.
inline int bestEntry(const MoveList& list, int first) {
    int best0 = first, best1 = first;
    int32_t score0 = list.moves[first].score, score1 = score0;
    int i = first + 1;
    for (; i + 1 < list.count; i += 2) {
        const int32_t a = list.moves[i].score, b = list.moves[i + 1].score;
        best0 = a > score0 ? i : best0;
        score0 = a > score0 ? a : score0;
        best1 = b > score1 ? i + 1 : best1;
        score1 = b > score1 ? b : score1;
    }
    // An odd entry left over goes to the first maximum. With scores 3, 5, 9, 9 from position 0,
    // the pair step leaves 5 at 1 and 9 at 2, the leftover puts 9 at 3, and the tie goes to
    // position 2.
    if (i < list.count && list.moves[i].score > score0) best0 = i, score0 = list.moves[i].score;
    return score1 > score0 || (score1 == score0 && best1 < best0) ? best1 : best0;
}

// These moves are left to their own stages. moveFits must therefore accept every legal move the
// generators can make, or a stored one would be refused there, skipped here and lost.
inline bool isExcluded(const MovePicker& p, Move m) {
    return m == p.hashMove || m == p.killer1 || m == p.killer2;
}

}  // namespace

// Generates nothing. startIndex names the table slot before the first stage: the list is empty, so
// the first pickerNext call steps past it. The history table is held by pointer and must outlive
// the picker; each stage reads its counters on entry.
void pickerInit(const Position& pos, MovePicker& picker, const Heuristics& heur, Move hashMove,
                const Move* killers, int depth, int startIndex, BadHashMoveReport badHashMove) {
    picker.stage = startIndex;
    // Without a hash move, later stages do not skip it, so it turns up in its ordinary place.
    picker.hashMove = startIndex != LIST_FUTILITY_NO_HASH ? hashMove : MOVE_NONE;
    picker.killer1 = killers ? killers[0] : MOVE_NONE;
    picker.killer2 = killers ? killers[1] : MOVE_NONE;
    picker.history = heur.history;
    picker.badHashMove = badHashMove;
    picker.depth = depth;
    picker.side = pos.side;
    picker.next = 0;
    picker.list.count = 0;
    picker.postponedCount = 0;
}

Move pickerNext(const Position& pos, MovePicker& p, Bitboard pinned, Bitboard targets,
                int32_t* score) {
    for (;;) {
        MoveList& list = p.list;
        while (p.next < list.count) {
            // Partial selection sort: the best remaining entry, first in list order among equals.
            const int best = bestEntry(list, p.next);
            ScoredMove entry = list.moves[best];
            // The displaced entry may land behind an equal one: scores 5, 5, 9 become 9, 5, 5,
            // with the first 5 now last.
            list.moves[best] = list.moves[p.next];
            list.moves[p.next] = entry;
            p.next++;

            Move m = entry.move;
            bool handOut = false;
            switch (stageTable[p.stage]) {
            // No legality test: genEvasions has already left out pinned pieces and attacked king
            // squares.
            case STAGE_EVASIONS: handOut = true; break;
            case STAGE_HASH:
                handOut = moveFits(pos, m, pinned);
                if (!handOut && p.badHashMove.report)
                    p.badHashMove.report(p.badHashMove.user, pos, m);
                break;
            case STAGE_GOOD_CAPTURES:
                if (m == p.hashMove) break;
                // A full postponed list hands the capture out in place rather than overflow.
                if (capturePutAside(pos, m) && p.postponedCount < 128) {
                    p.postponed[p.postponedCount++] = entry;
                    break;
                }
                // Legality is tested last, and for postponed captures not until the losing stage.
                handOut = isLegal(pos, m, pinned);
                break;
            case STAGE_QUIESCENCE_CAPTURES:
                handOut = !capturePutAside(pos, m) && isLegal(pos, m, pinned);
                break;
            case STAGE_LOSING_CAPTURES: handOut = m != p.hashMove && isLegal(pos, m, pinned); break;
            case STAGE_KILLERS: handOut = m != p.hashMove && moveFits(pos, m, pinned); break;
            case STAGE_QUIETS:
            case STAGE_PASSER_PUSHES:
            case STAGE_QUIET_CHECKS: handOut = !isExcluded(p, m) && isLegal(pos, m, pinned); break;
            case STAGE_SAFE_QUIET_CHECKS:
                // Checks that lose material are dropped, not postponed.
                handOut = see(pos, m) >= 0 && isLegal(pos, m, pinned);
                break;
            default:  // passer pushes and quiet checks without exclusions
                handOut = isLegal(pos, m, pinned);
                break;
            }
            if (handOut) {
                if (score) *score = entry.score;
                return m;
            }
        }

        // At the end the picker stays on its last stage, so that the evasion count stays
        // readable and a further call answers none again.
        int code = stageTable[p.stage + 1];
        // Any code outside this range ends the list, so the stage codes must stay contiguous
        // between the two bounds.
        if (code < STAGE_EVASIONS || code > STAGE_QUIET_CHECKS_ALL) return MOVE_NONE;
        p.stage++;
        p.next = 0;
        // A stage that yields no moves simply falls through to the next turn of the loop.
        enterStage(pos, p, code, targets);
    }
}
