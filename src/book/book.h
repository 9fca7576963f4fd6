// Polyglot opening book.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/position.h"

struct MoveList;

struct Book {
    FILE* file = nullptr;
    uint64_t entries = 0;
};

// Closes the open book and opens the file named by the "Book File" option.
void bookOpen(Book& book);
void bookClose(Book& book);
// The book move for the position, or 0.
Move bookMove(Book& book, const Position& pos, MoveList& list);
