// Program entry: streams, logs and banner, the engine's start-up, the command loop, and the
// quit routine. Only this file ends the process.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/output.h"
#include "platform/text.h"
#include "uci/bench.h"
#include "uci/engine.h"

namespace {
void engineInit(EngineState& e) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    setvbuf(stdin, nullptr, _IONBF, 0);
    logsOpen();
    outPrint(OUT_STDOUT | OUT_LOG, "Corvanth %s by Darnquist\n", VERSION_TEXT);
    outPrint(OUT_STDOUT | OUT_LOG, "Use Universal Chess Interface commands\n");
    outPrint(OUT_STDOUT | OUT_LOG,
             "Beta testers: Halvard Ostrem, Mireille Tchakounte, Joaquin Arbeloa\n\n");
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
// "corvanth bench [DEPTH]", as testing frameworks run it: the bench with the default settings,
// then the end, without logs and without reading the input.
int benchCommand(int argc, char** argv) {
    int depth = BENCH_DEFAULT_DEPTH;
    if (argc > 2) {
        const char* end = nullptr;
        const int64_t value = readDecimal(argv[2], &end);
        if (argc > 3 || end == argv[2] || *end || value < 1 || value > MAX_PLY) {
            fprintf(stderr, "usage: corvanth bench [DEPTH]   (DEPTH from 1 to %d)\n", MAX_PLY);
            return 2;
        }
        depth = int(value);
    }
    auto engine = std::make_unique<EngineState>();
    engineSetup(*engine);
    engineAllocTrans(*engine, BENCH_HASH_MB);
    benchRun(*engine, depth);
    engineRelease(*engine);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    // Other arguments are ignored, as they always were: some GUIs pass their own.
    if (argc > 1 && strcmp(argv[1], "bench") == 0) return benchCommand(argc, argv);
    // On the heap: the record is large, and some systems give the thread a small stack.
    auto engine = std::make_unique<EngineState>();
    engineInit(*engine);
    commandLoop(*engine);
    engineQuit(*engine);
    return 0;
}
