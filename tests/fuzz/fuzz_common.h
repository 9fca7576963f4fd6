// Shared set-up of the fuzz targets: one engine state whose searches print nothing and read
// no input.
#pragma once

#include <fcntl.h>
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
    }
    return engine;
}
