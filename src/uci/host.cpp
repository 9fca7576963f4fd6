// The UCI side of the search boundary: the records written as UCI text, and a look at standard
// input during a search that never blocks unless a line has begun.
#include <cstdio>
#include <string>

#include "platform/input.h"
#include "platform/output.h"
#include "uci/engine.h"
#include "uci/report.h"

namespace {
// Reads, logs and classifies one line; only quit, stop, ponderhit and isready mean anything
// during a search, and isready is answered here.
InputEvent readCommand() {
    std::string text;
    LineRead read = inputReadLine(text);
    if (read == LineRead::TooLong) {
        reportLineTooLong();
        return InputEvent::None;
    }
    if (read == LineRead::End) text = "quit\n";
    char* line = text.data();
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

void writeReport(void*, const SearchReport& r) { uciWriteReport(r); }
}  // namespace

void reportLineTooLong() {
    outPrint(OUT_STDOUT | OUT_LOG,
             "info string Line too long (more than %llu characters): ignored\n",
             (unsigned long long)INPUT_LINE_LIMIT);
}

SearchHost uciSearchHost() { return SearchHost{nullptr, writeReport, pollInput}; }
