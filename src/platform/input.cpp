// Whole lines out of the pieces the system's reads give.
#include "platform/input.h"

LineRead inputReadLine(std::string& line) {
    line.clear();
    char piece[4096];
    bool read = false, tooLong = false;
    for (;;) {
        const int n = inputReadPiece(piece, int(sizeof piece));
        if (n == 0) break;
        read = true;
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
