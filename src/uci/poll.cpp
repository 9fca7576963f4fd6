// Input during a search: a look at stdin that never blocks unless a line has begun.
#include <cstdio>
#include <cstring>

#include "uci/go.h"
#include "platform/input.h"
#include "platform/output.h"

namespace {
constexpr int POLL_LINE_SIZE = 256;
// Long enough to free the core, short against the latency of stop and ponderhit.
constexpr int WAIT_MS = 5;

void handleLine(EngineState& e, SearchInfo& si) {
    char line[POLL_LINE_SIZE];
    if (!inputReadLine(line, POLL_LINE_SIZE)) strcpy(line, "quit\n");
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
    if (inputWaiting(0)) handleLine(e, si);
}

void inputWait(EngineState& e, SearchInfo& si) {
    if (inputWaiting(WAIT_MS)) handleLine(e, si);
}
