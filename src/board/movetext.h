// Coordinate move text in and out.
#pragma once

#include <string>

#include "board/movelist.h"

// "e2e4", "e7e8q"; "0000" for no move.
std::string moveToString(Move m);
// The move of the legal list that the text names, or 0.
Move moveFromString(const MoveList& list, const char* text);
// Reads searchmoves tokens into out (room for MAX_MOVES: SEARCH_MOVES_ROOM moves and the
// terminating 0).
void searchMovesRead(const MoveList& list, const char* text, Move* out);
