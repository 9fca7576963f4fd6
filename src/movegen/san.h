// Standard algebraic move text in (Nf3, exd5, O-O, e8=Q+), beside the coordinate text of the
// protocol, for test suites and the tools.
#pragma once

#include "board/types.h"

#include <string>

struct MoveList;
struct Position;

enum class SanStatus {
    Ok,
    Unreadable,  // neither SAN nor coordinate text
    Illegal,     // readable, but no legal move fits
    Ambiguous,   // more than one legal move fits
};

struct SanResult {
    SanStatus status = SanStatus::Unreadable;
    Move move = MOVE_NONE;
    Move other = MOVE_NONE;  // when ambiguous, `move` and this are two of the fitting moves
};

// Reads SAN: piece letter, optional from-file and/or from-rank, optional 'x', target square,
// optional promotion with or without '=', and any check, mate or annotation marks (+ # ! ?)
// after it. Castling as O-O, O-O-O, 0-0 or 0-0-0. `legal` is the position's legal list
// (genLegal). Capture and check marks are not compared with the move.
SanResult moveFromSan(const MoveList& legal, const char* text);

// Coordinate text (e2e4, e7e8q) when the text has that exact shape, SAN otherwise. Unlike the
// protocol's reader, a promotion needs its letter and a plain move takes none.
SanResult moveFromText(const MoveList& legal, const char* text);

// The SAN of a legal move of pos as the field writes it: piece letter, the least from-file or
// from-rank that tells it apart, 'x' for captures, "=Q", and '+' or '#' after it; O-O and
// O-O-O in both variants. pos is left as it was.
std::string moveToSan(Position& pos, Move m);

// What the readers accept, for messages about unreadable moves.
extern const char* const MOVE_NOTATIONS;
