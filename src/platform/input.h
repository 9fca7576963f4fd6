// Standard input for the idle loop and the search's poll alike: every read of it goes through
// here, because on some systems the only way to look at it without blocking is to own it.
#pragma once

#include <cstddef>
#include <string>

// The longest line taken, its end of line included. A GUI's longest lines are position
// commands of about five characters a ply, so this holds games of some 200000 plies.
constexpr size_t INPUT_LINE_LIMIT = size_t(1) << 20;

enum class LineRead {
    Line,     // a whole line, or the last characters before the end of input
    End,      // end of input or a read error, nothing read
    TooLong,  // more than INPUT_LINE_LIMIT characters: read to its end and dropped
};

// True when a read may find something: a line or part of one, the end of input or an error.
// Waits at most timeoutMs (0: only a look).
bool inputWaiting(int timeoutMs);
// Reads one whole line, however long, up to and including its end of line; blocks until the
// line has ended. The line is empty unless the answer is LineRead::Line.
LineRead inputReadLine(std::string& line);

// The system's part of inputReadLine: reads like fgets, at most size-1 characters up to and
// including the end of line, and returns how many (0 at end of input or on an error), so
// that a NUL byte read does not hide the end of the line.
int inputReadPiece(char* buffer, int size);
// inputReadPiece through the C library's standard input, for the systems that read it so.
int stdioReadPiece(char* buffer, int size);
