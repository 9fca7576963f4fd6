// The UCI side of the search boundary: progress lines to standard output, and a look at
// standard input during a search that never blocks unless a line has begun.
#include <cstdio>
#include <cstring>

#include "platform/input.h"
#include "platform/output.h"
#include "uci/engine.h"

namespace {
constexpr int POLL_LINE_SIZE = 256;

// Reads, logs and classifies one line; only quit, stop, ponderhit and isready mean anything
// during a search, and isready is answered here.
InputEvent readCommand() {
    char line[POLL_LINE_SIZE];
    if (!inputReadLine(line, POLL_LINE_SIZE)) strcpy(line, "quit\n");
    // CR-LF from Windows GUIs: the CR goes before the line is logged and matched.
    stripCarriageReturn(line);
    outPrint(OUT_LOG, "%s\n", line);

    if (keywordMatch(line, "quit")) return InputEvent::Quit;
    if (keywordMatch(line, "stop")) return InputEvent::Stop;
    if (keywordMatch(line, "ponderhit")) return InputEvent::PonderHit;
    if (keywordMatch(line, "isready")) {
        outPrint(OUT_STDOUT | OUT_LOG, "readyok\n");
        return InputEvent::IsReady;
    }
    // Anything else during a search is only logged.
    return InputEvent::None;
}

InputEvent pollInput(void*, int waitMs) {
    return inputWaiting(waitMs) ? readCommand() : InputEvent::None;
}

void printLine(void*, int mask, const char* text) { outPrint(mask, "%s", text); }
}  // namespace

SearchHost uciSearchHost() { return SearchHost{nullptr, printLine, pollInput}; }
