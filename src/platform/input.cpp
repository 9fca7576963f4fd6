// Whole lines out of the pieces the system's reads give.
#include "platform/input.h"

#include <cstdio>

// Stops at size - 1 characters to leave room for the NUL. Characters read before the end of input
// are still returned; the next call then gives 0.
int stdioReadPiece(char* buffer, int size) {
    int n = 0;
    while (n < size - 1) {
        const int c = getc(stdin);
        if (c == EOF) break;
        buffer[n++] = char(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n;
}

LineRead inputReadLine(std::string& line) {
    line.clear();
    char piece[4096];
    bool read = false, tooLong = false;
    for (;;) {
        const int n = inputReadPiece(piece, int(sizeof piece));
        if (n == 0) break;
        read = true;
        // Tested before appending, so the line never outgrows the limit. Reading goes on to the
        // newline, so the next call starts on a fresh line.
        if (!tooLong && line.size() + size_t(n) > INPUT_LINE_LIMIT) {
            tooLong = true;
            line.clear();
        }
        if (!tooLong) line.append(piece, size_t(n));
        if (piece[n - 1] == '\n') break;
    }
    if (!read) return LineRead::End;
    return tooLong ? LineRead::TooLong : LineRead::Line;
}
