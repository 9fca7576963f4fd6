// Polyglot opening book.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/position.h"

struct MoveList;

struct Book {
    FILE* file = nullptr;
    uint64_t entries = 0;
    // The file the last open failed on, while no search has asked for the book since: the log
    // says why once.
    std::string untoldFailure;
};

// Closes the open book and opens the file at path; false when it cannot be opened.
bool bookOpen(Book& book, const char* path);
void bookClose(Book& book);
// The weighted draw among n candidates driven by the clock reading t: the index of the first
// candidate whose running weight total exceeds sum * (t mod n) / n, or 0 when none does.
int bookPick(const uint16_t* weights, int n, uint64_t t);
// The book move for the position, or 0. With display, the line that lists the candidates with
// their shares is written there for the caller to show. Logs a failed open the first time it
// is asked.
Move bookMove(Book& book, const Position& pos, MoveList& list, std::string* display = nullptr);
