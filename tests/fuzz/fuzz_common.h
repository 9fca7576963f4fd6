// Shared set-up of the fuzz targets: one engine state, quiet streams.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include "main/engine.h"

inline void fuzzInitOnce() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    // Search output is noise here; stdin must look open and idle so the input poll of a
    // search never reads end of input (which would quit the process).
    int devnull = open("/dev/null", O_WRONLY);
    if (devnull >= 0) dup2(devnull, 1);
    int fds[2];
    if (pipe(fds) == 0) dup2(fds[0], 0);
    engineSetup(engine);
}
