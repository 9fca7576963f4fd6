// Program entry: streams, logs and banner, the engine's start-up, the command loop, and the
// quit routine. Only this file ends the process.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/output.h"
#include "uci/engine.h"

namespace {
void engineInit(EngineState& e) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    logsOpen();
    outPrint(OUT_STDOUT | OUT_LOG, "Corvanth %s by Darnquist\n", VERSION_TEXT);
    outPrint(OUT_STDOUT | OUT_LOG, "Use Universal Chess Interface commands\n");
    outPrint(OUT_STDOUT | OUT_LOG, "Beta testers: Halvard Ostrem, Mireille Tchakounte, Joaquin Arbeloa\n\n");
    engineSetup(e);
}

// Reads and dispatches lines until quit or the end of input.
void commandLoop(EngineState& e) {
    // Kept from line to line: a long game's position command grows it once.
    std::string line;
    for (;;) {
        LineRead read = inputReadLine(line);
        if (read == LineRead::TooLong) {
            reportLineTooLong();
            continue;
        }
        if (read == LineRead::End) line = "quit\n";
        stripCarriageReturn(line.data());
        outPrint(OUT_LOG, "%s\n", line.c_str());
        if (!handleCommand(e, line.data())) return;
    }
}

void engineQuit(EngineState& e) {
    outPrint(OUT_LOG, "info string Corvanth is quitting.\n");
    logsClose();
    engineRelease(e);
}
}  // namespace

int main() {
    // On the heap: the record is large, and some systems give the thread a small stack.
    auto engine = std::make_unique<EngineState>();
    engineInit(*engine);
    commandLoop(*engine);
    engineQuit(*engine);
    return 0;
}
