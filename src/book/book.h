// Polyglot opening book.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

struct MoveList;

struct Book {
    FILE* file = nullptr;
    uint64_t entries = 0;
    // The last open failed and no search has asked for the book since: the log says why once.
    bool openFailureUntold = false;
};

// Closes the open book and opens the file named by the "Book File" option.
void bookOpen(Book& book);
void bookClose(Book& book);
// The weighted draw among n candidates driven by the clock reading t: the index of the first
// candidate whose running weight total exceeds sum * (t mod n) / n, or 0 when none does.
int bookPick(const uint16_t* weights, int n, uint64_t t);
// The book move for the position, or 0. Logs a failed open the first time it is asked.
Move bookMove(Book& book, const Position& pos, MoveList& list);
