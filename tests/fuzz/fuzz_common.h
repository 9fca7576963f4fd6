// Shared set-up of the fuzz targets: one engine state whose searches print nothing and read
// no input.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "uci/engine.h"

inline EngineState& fuzzEngine() {
    static EngineState engine;
    static bool ready = false;
    if (!ready) {
        ready = true;
        // Search output is noise here.
        int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, 1);
        engineSetup(engine);
        engine.host = SearchHost{};
        // The helper threads end before the state goes at exit, as at quit: a helper still
        // waiting on the pool's condition kept its destruction, and the fuzzer, from ending.
        atexit([] { engineRelease(engine); });
    }
    return engine;
}
