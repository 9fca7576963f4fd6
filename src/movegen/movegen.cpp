// Generators by kind of move. Pieces are visited lowest square first, targets lowest first, and
// promotions come as queen, knight, rook, bishop: the picker keeps this order among equal scores.
#include "movegen/movegen.h"

#include <initializer_list>

#include "board/attacks.h"
#include "board/tables.h"

namespace {
inline void add(MoveList& list, Move m) { list.moves[list.count++].move = m; }

inline void addPromotions(MoveList& list, int from, int to, int capt) {
    add(list, makePromotion(from, to, capt, QUEEN));
    add(list, makePromotion(from, to, capt, KNIGHT));
    add(list, makePromotion(from, to, capt, ROOK));
    add(list, makePromotion(from, to, capt, BISHOP));
}

// Moves of one piece from `from` to every square of `targets`; only captures read the board.
template <bool Captures>
inline void addPieceMoves(const Position& pos, MoveList& list, int kind, int from,
                          Bitboard targets) {
    while (targets) {
        const int to = popLsb(targets);
        add(list, makeMove(from, to, kind, Captures ? pos.board[to] : 0));
    }
}

// The squares a piece pinned on `from` may go to: its ray from the own king, the pinner included.
inline Bitboard pinRay(int king, int from) { return rays[rayOfStep(lineStep[king][from])][king]; }

// Of the king's targets, those not attacked (the king is not in check here, so it shields no
// checking line it could retreat along).
inline Bitboard safeKingTargets(const Position& pos, Bitboard targets) {
    Bitboard safe = 0;
    for (Bitboard b = targets; b;) {
        const int t = popLsb(b);
        if (!isAttacked(pos, pos.side ^ 1, bit(t))) safe |= bit(t);
    }
    return safe;
}

// Every piece of kind `Kind` of colour `us` (not in `skip`) moving to its attacks ∩ mask. With
// `Legal` (the side to move not in check; `pinned` its pinned pieces) only the legal moves.
template <int Kind, bool Captures, bool Legal = false>
inline void addKindMoves(const Position& pos, MoveList& list, int us, Bitboard mask,
                         Bitboard skip = 0, Bitboard pinned = 0) {
    const Bitboard occ = pos.occupied[2];
    Bitboard pieces = pos.pieces(us, Kind) & ~skip;
    while (pieces) {
        const int from = popLsb(pieces);
        Bitboard targets = pieceAttacks<Kind>(from, occ) & mask;
        if constexpr (Legal) {
            if constexpr (Kind == KING)
                targets = safeKingTargets(pos, targets);
            else if (pinned & bit(from))
                targets &= pinRay(pos.kingSquare[us], from);
        }
        addPieceMoves<Captures>(pos, list, Kind, from, targets);
    }
}

// Knights, bishops, rooks, queens (and the king when `WithKing`), in that order.
template <bool Captures, bool WithKing, bool Legal = false>
inline void addPieceKinds(const Position& pos, MoveList& list, int us, Bitboard mask,
                          Bitboard skip = 0, Bitboard pinned = 0) {
    addKindMoves<KNIGHT, Captures, Legal>(pos, list, us, mask, skip, pinned);
    addKindMoves<BISHOP, Captures, Legal>(pos, list, us, mask, skip, pinned);
    addKindMoves<ROOK, Captures, Legal>(pos, list, us, mask, skip, pinned);
    addKindMoves<QUEEN, Captures, Legal>(pos, list, us, mask, skip, pinned);
    if constexpr (WithKing) addKindMoves<KING, Captures, Legal>(pos, list, us, mask, skip, pinned);
}

constexpr Bitboard secondRank(int us) { return us == WHITE ? RANK_2 : RANK_7; }
constexpr Bitboard lastRank(int us) { return us == WHITE ? RANK_8 : RANK_1; }
constexpr int forward(int us) { return us == WHITE ? 8 : -8; }

// Castling, king side first. When `checksOnly` is set, only castling that gives check.
void addCastling(const Position& pos, MoveList& list, bool checksOnly) {
    // Most positions have no right left or every path blocked: two tests settle them.
    const int right = 2 * pos.side;
    const Bitboard occ = pos.occupied[2];
    if (!((pos.castle >> right & 1) && !(occ & pos.castlePath[right])) &&
        !((pos.castle >> (right + 1) & 1) && !(occ & pos.castlePath[right + 1])))
        return;
    for (bool kingSide : {true, false}) {
        if (!castleAllowed(pos, kingSide)) continue;
        const Move m = castleMove(pos, kingSide);
        if (!checksOnly || givesCheck(pos, m, 0)) add(list, m);
    }
}

// Single steps to the squares of `to` (already known empty), lowest destination first;
// promotions from the seventh rank come as four moves.
inline void addPawnSteps(MoveList& list, int us, Bitboard to) {
    while (to) {
        const int t = popLsb(to);
        const int f = t - forward(us);
        if (lastRank(us) & bit(t))
            addPromotions(list, f, t, 0);
        else
            add(list, makePawnStep(f, t));
    }
}

inline void addDoubleSteps(MoveList& list, int us, Bitboard to) {
    while (to) {
        const int t = popLsb(to);
        add(list, makeDoubleStep(t - 2 * forward(us), t));
    }
}

// Destinations of the single and double steps of `pawns` onto empty squares.
inline Bitboard singleSteps(int us, Bitboard pawns, Bitboard empty) {
    return shiftForward(us, pawns, 8) & empty;
}
inline Bitboard doubleSteps(int us, Bitboard pawns, Bitboard empty) {
    return shiftForward(us, singleSteps(us, pawns & secondRank(us), empty), 8) & empty;
}
}  // namespace

namespace {
// Captures and promotions of the side to move onto `targets`; with `Legal` (not in check,
// `pinned` its pinned pieces) only the legal ones, in the same order.
template <bool Legal>
void appendCaptures(const Position& pos, MoveList& list, Bitboard targets, Bitboard pinned = 0) {
    const int us = pos.side, them = us ^ 1;
    const Bitboard occ = pos.occupied[2];
    const Bitboard pawns = pos.pieces(us, PAWN);
    const int king = pos.kingSquare[us];

    for (Bitboard b = pawns & SEVENTH_RANK[us]; b;) {
        const int from = popLsb(b);
        const Bitboard allowed = Legal && (pinned & bit(from)) ? pinRay(king, from) : ~Bitboard(0);
        if (!(pawnPush[from][us] & occ) && (pawnPush[from][us] & allowed))
            addPromotions(list, from, from + forward(us), 0);
        for (Bitboard t = pawnAttacks[from][us] & targets & allowed; t;) {
            const int to = popLsb(t);
            addPromotions(list, from, to, pos.board[to]);
        }
    }
    // Only the pawns with a target to take: the squares an enemy pawn on a target would attack.
    for (Bitboard b = pawns & ~SEVENTH_RANK[us] & pawnAttackSet(them, targets); b;) {
        const int from = popLsb(b);
        Bitboard to = pawnAttacks[from][us] & targets;
        if (Legal && (pinned & bit(from))) to &= pinRay(king, from);
        addPieceMoves<true>(pos, list, PAWN, from, to);
    }
    if (pos.epSquare != -1) {
        for (Bitboard b = pawns & pawnAttacks[pos.epSquare][them]; b;) {
            const Move m = makeEnPassant(popLsb(b), pos.epSquare);
            if (!Legal || isLegal(pos, m, pinned)) add(list, m);
        }
    }
    addPieceKinds<true, true, Legal>(pos, list, us, targets, 0, pinned);
}

// Quiet moves of the side to move; with `Legal` as for appendCaptures.
template <bool Legal>
void appendQuiets(const Position& pos, MoveList& list, Bitboard pinned = 0) {
    const int us = pos.side;
    const Bitboard empty = ~pos.occupied[2];
    addCastling(pos, list, false);
    addPieceKinds<false, true, Legal>(pos, list, us, empty, 0, pinned);
    const Bitboard pawns = pos.pieces(us, PAWN);
    // Each step's destination belongs to one pawn, so a pinned pawn's steps off its ray go by
    // their destinations (single and double steps apart).
    Bitboard singleOff = 0, doubleOff = 0;
    if constexpr (Legal) {
        for (Bitboard b = pawns & pinned; b;) {
            const int from = popLsb(b);
            const Bitboard ray = pinRay(pos.kingSquare[us], from);
            singleOff |= pawnPush[from][us] & ~ray;
            if (secondRank(us) & bit(from)) doubleOff |= pawnDoublePush[from][us] & ~ray;
        }
    }
    addPawnSteps(list, us, singleSteps(us, pawns & ~SEVENTH_RANK[us], empty) & ~singleOff);
    addDoubleSteps(list, us, doubleSteps(us, pawns, empty) & ~doubleOff);
}
}  // namespace

bool castleAllowed(const Position& pos, bool kingSide) {
    const int us = pos.side, them = us ^ 1;
    const int right = 2 * us + !kingSide;
    const Bitboard occ = pos.occupied[2];
    if (!(pos.castle & (1u << right)) || (occ & pos.castlePath[right]) ||
        isAttacked(pos, them, pos.castleKingPath[right]))
        return false;
    if (!pos.chess960) return true;
    // A rook beside the king's destination may be what shields it along the rank.
    const int kingTo = castleKingTo(us, kingSide);
    return !(rookAttacks(kingTo, occ ^ bit(pos.castleRook[right])) & (pos.rooks | pos.queens) &
             pos.occupied[them]);
}

Move castleMove(const Position& pos, bool kingSide) {
    const int us = pos.side;
    return makeCastle(pos.kingSquare[us], pos.chess960 ? pos.castleRook[2 * us + !kingSide]
                                                       : castleKingTo(us, kingSide));
}

void genCaptures(const Position& pos, MoveList& list, Bitboard targets) {
    list.count = 0;
    appendCaptures<false>(pos, list, targets);
}

void genQuiets(const Position& pos, MoveList& list) {
    list.count = 0;
    appendQuiets<false>(pos, list);
}

void genEvasions(const Position& pos, MoveList& list) {
    list.count = 0;
    const int us = pos.side, them = us ^ 1;
    const int k = pos.kingSquare[us];
    const Bitboard occ = pos.occupied[2];
    const Bitboard own = pos.occupied[us], theirs = pos.occupied[them];
    const Bitboard theirOrth = (pos.rooks | pos.queens) & theirs;
    const Bitboard theirDiag = (pos.bishops | pos.queens) & theirs;

    const Bitboard theirPawns = pos.pawns & theirs, theirKnights = pos.knights & theirs;
    const Bitboard theirKing = pos.kings & theirs;
    const Bitboard checkers = (pawnAttacks[k][us] & theirPawns) |
                              (knightAttacks[k] & theirKnights) | (kingAttacks[k] & theirKing) |
                              (bishopAttacks(k, occ) & theirDiag) |
                              (rookAttacks(k, occ) & theirOrth);

    // King moves, tested with the king lifted so it cannot retreat along a checking line.
    for (Bitboard b = kingAttacks[k] & ~own; b;) {
        const int t = popLsb(b);
        if ((pawnAttacks[t][us] & theirPawns) || (knightAttacks[t] & theirKnights) ||
            (kingAttacks[t] & theirKing) ||
            sliderReaches(t, occ ^ bit(k) ^ bit(t), theirOrth, theirDiag))
            continue;
        add(list, makeMove(k, t, KING, pos.board[t]));
    }
    if (checkers & (checkers - 1)) return;

    const Bitboard free = ~pinnedPieces(pos, us);
    const int c = lsb(checkers);
    const Bitboard pawns = pos.pieces(us, PAWN) & free;

    for (Bitboard b = pawnAttacks[c][them] & pawns; b;) {
        const int from = popLsb(b);
        if (SEVENTH_RANK[us] & bit(from))
            addPromotions(list, from, c, pos.board[c]);
        else
            add(list, makeMove(from, c, PAWN, pos.board[c]));
    }
    if (pos.epSquare != -1 && c == pos.epSquare - forward(us)) {
        for (Bitboard b = pawnAttacks[pos.epSquare][them] & pawns; b;)
            add(list, makeEnPassant(popLsb(b), pos.epSquare));
    }
    addPieceKinds<true, false>(pos, list, us, bit(c), ~free);

    const int checkerKind = pos.board[c];
    if (checkerKind == KNIGHT || checkerKind == PAWN || checkerKind == KING) return;

    const Bitboard block = between[c][k];
    if (!block) return;
    addPawnSteps(list, us, singleSteps(us, pawns, ~occ) & block);
    addDoubleSteps(list, us, doubleSteps(us, pawns, ~occ) & block);
    addPieceKinds<false, false>(pos, list, us, block, ~free);
}

void genQuietChecks(const Position& pos, MoveList& list) {
    list.count = 0;
    const int us = pos.side, them = us ^ 1;
    const int k = pos.kingSquare[us], e = pos.kingSquare[them];
    const Bitboard occ = pos.occupied[2], empty = ~occ;
    const Bitboard candidates = discoveredCandidates(pos, us);

    // 1. Pawns off the enemy king's file: discovering steps, then steps onto a checking square.
    const Bitboard pawns = pos.pieces(us, PAWN) & ~fileMask[e];
    const Bitboard discovering = pawns & candidates;
    addPawnSteps(list, us, singleSteps(us, discovering, empty) & ~lastRank(us));
    addDoubleSteps(list, us, doubleSteps(us, discovering, empty));
    const Bitboard neighbours = fileOf(e) > 0 ? fileMask[e - 1] : 0;
    const Bitboard adjacent =
        pawns & ~candidates & (neighbours | (fileOf(e) < 7 ? fileMask[e + 1] : 0));
    const Bitboard checkSquares = pawnAttacks[e][them];
    addPawnSteps(list, us, singleSteps(us, adjacent, empty) & checkSquares);
    addDoubleSteps(list, us, doubleSteps(us, adjacent, empty) & checkSquares);

    // 2-4. Minor pieces and rooks: discovering pieces go anywhere, others only to checks.
    const Bitboard direct[3] = {knightAttacks[e], bishopAttacks(e, occ), rookAttacks(e, occ)};
    for (int kind = KNIGHT; kind <= ROOK; ++kind) {
        for (Bitboard b = pos.pieces(us, kind); b;) {
            const int from = popLsb(b);
            Bitboard to = pieceAttacks(kind, from, occ) & empty;
            if (!(candidates & bit(from))) to &= direct[kind - KNIGHT];
            addPieceMoves<false>(pos, list, kind, from, to);
        }
    }
    // 5. Queens: direct checks only.
    addKindMoves<QUEEN, false>(pos, list, us, empty & queenAttacks(e, occ));
    // 6. King off the line it shields.
    if (candidates & bit(k)) {
        const Bitboard line = rays[rayOfStep(lineStep[e][k])][e];
        addPieceMoves<false>(pos, list, KING, k, kingAttacks[k] & empty & ~line);
    }
    // 7. Castling whose rook gives check.
    addCastling(pos, list, true);
}

void genPasserPushes(const Position& pos, MoveList& list) {
    list.count = 0;
    const int us = pos.side, them = us ^ 1;
    const int e = pos.kingSquare[them];
    const Bitboard empty = ~pos.occupied[2];
    const Bitboard candidates = discoveredCandidates(pos, us);
    const Bitboard theirPawns = pos.pieces(them, PAWN);
    const Bitboard theirAttacks = pawnAttackSet(them, theirPawns);
    const Bitboard safe = ~(frontSpan(them, pos.pawns) | lastRank(us) |
                            fillForward(them, theirAttacks) | pawnAttacks[e][them]);
    const Bitboard pawns = pos.pieces(us, PAWN) & ~candidates;
    addPawnSteps(list, us, singleSteps(us, pawns, empty) & safe);
    addDoubleSteps(list, us, doubleSteps(us, pawns, empty) & safe);
}

void genLegal(const Position& pos, MoveList& list) {
    if (inCheck(pos)) {
        genEvasions(pos, list);
        return;
    }
    // Captures, then quiet moves, each in generation order with the illegal ones left out.
    const int us = pos.side, them = us ^ 1;
    const Bitboard pinned = pinnedPieces(pos, us);
    list.count = 0;
    appendCaptures<true>(pos, list, pos.occupied[them] & ~pos.kings, pinned);
    appendQuiets<true>(pos, list, pinned);
}

uint64_t perft(Position& pos, int depth) {
    MoveList list;
    genLegal(pos, list);
    if (depth <= 1) return depth == 1 ? uint64_t(list.count) : 1;
    uint64_t nodes = 0;
    UndoInfo undo;
    for (int i = 0; i < list.count; ++i) {
        make(pos, undo, list.moves[i].move);
        nodes += perft(pos, depth - 1);
        unmake(pos, undo);
    }
    return nodes;
}
