// bench: a fixed set of positions searched to a fixed depth from a fresh state. The node total
// is the search's signature: it changes exactly when the search or the evaluation changes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "uci/bench.h"
#include "uci/engine.h"
#include "tools.h"

// Arguments: an optional depth, then option assignments "NAME=VALUE" to compare settings
// (the signature is defined with the defaults); "Threads=N" searches with N threads, and the
// node total then counts them all; "SyzygyPath=DIR" loads endgame tables.
int runBench(int argc, char** argv) {
    int depth = BENCH_DEFAULT_DEPTH;
    int first = 0;
    if (!noOtherFlags("bench", argc, argv)) return EXIT_USAGE;
    if (argc > 0 && !strchr(argv[0], '=')) {
        long value = 0;
        if (!readNumber("bench", "DEPTH", argv[0], 1, MAX_PLY, value)) return EXIT_USAGE;
        depth = int(value);
        first = 1;
    }
    ToolsEngine engine = toolsEngine();
    EngineState& e = *engine;
    engineAllocTrans(e, BENCH_HASH_MB);
    for (int k = first; k < argc; ++k)
        if (!setOptionArgument("bench", e, argv[k])) return EXIT_USAGE;
    optionsRead(e.options, e.params);
    engineSetThreads(e);
    // "SyzygyPath=DIR" benches with the tables, which answer the endgames of the set.
    engineLoadTablebases(e);
    // "EvalFile=FILE" benches with that network.
    engineLoadNetwork(e);

    benchRun(e, depth);
    poolResize(e.pool, 0);
    return 0;
}
