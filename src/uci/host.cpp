// The UCI side of the search boundary: progress lines to standard output, and a look at
// standard input during a search that never blocks unless a line has begun.
#include <poll.h>

#include <cstdio>
#include <cstring>

#include "platform/output.h"
#include "uci/engine.h"

namespace {
constexpr int POLL_LINE_SIZE = 256;

// Characters stdio has already taken from the system but not handed out; poll() cannot see
// them. stdin is unbuffered, so this is at most an unread character.
bool readAhead() {
#if defined(__GLIBC__)
    return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
    return false;
#endif
}

// True when a read may find something: bytes (a whole or partial line), end of input or an
// error. The failed read then turns the last two into "quit".
bool inputReady(int timeoutMs) {
    if (readAhead()) return true;
    pollfd pfd{0, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    return pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL);
}

// Reads, logs and classifies one line; only quit, stop, ponderhit and isready mean anything
// during a search, and isready is answered here.
InputEvent readCommand() {
    char line[POLL_LINE_SIZE];
    if (!fgets(line, POLL_LINE_SIZE, stdin)) strcpy(line, "quit\n");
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
    return inputReady(waitMs) ? readCommand() : InputEvent::None;
}

void printLine(void*, int mask, const char* text) { outPrint(mask, "%s", text); }
}  // namespace

SearchHost uciSearchHost() { return SearchHost{nullptr, printLine, pollInput}; }
