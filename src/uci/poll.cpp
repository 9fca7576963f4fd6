// Input during a search: a look at stdin that never blocks unless a line has begun.
#include <poll.h>

#include <cstdio>
#include <cstring>

#include "uci/go.h"
#include "platform/output.h"

namespace {
constexpr int POLL_LINE_SIZE = 256;
// Long enough to free the core, short against the latency of stop and ponderhit.
constexpr int WAIT_MS = 5;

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

void handleLine(EngineState& e, SearchInfo& si) {
    char line[POLL_LINE_SIZE];
    if (!fgets(line, POLL_LINE_SIZE, stdin)) strcpy(line, "quit\n");
    // CR-LF from Windows GUIs: the CR goes before the line is logged and matched.
    stripCarriageReturn(line);
    outPrint(OUT_LOG, "%s\n", line);

    if (keywordMatch(line, "quit")) {
        engineQuit(e);
    } else if (keywordMatch(line, "stop")) {
        si.status = STOPPED;
        outPrint(OUT_LOG, "info string Aborting search\n");
    } else if (keywordMatch(line, "ponderhit")) {
        ponderHit(si);
    } else if (keywordMatch(line, "isready")) {
        outPrint(OUT_STDOUT | OUT_LOG, "readyok\n");
    }
    // Anything else during a search is only logged.
}
}  // namespace

void inputPoll(EngineState& e, SearchInfo& si) {
    if (inputReady(0)) handleLine(e, si);
}

void inputWait(EngineState& e, SearchInfo& si) {
    if (inputReady(WAIT_MS)) handleLine(e, si);
}
