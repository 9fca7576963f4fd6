#include "platform/output.h"

#include <cstdarg>
#include <cstdio>
#include <initializer_list>

namespace {
FILE* logFile = nullptr;
FILE* errFile = nullptr;
FILE* dumpFile = nullptr;

void writeTo(FILE* f, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    vfprintf(f, format, copy);
    va_end(copy);
    fflush(f);
}
}  // namespace

void outPrint(int mask, const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (mask & OUT_STDOUT) writeTo(stdout, format, args);
    if ((mask & OUT_LOG) && logFile) writeTo(logFile, format, args);
    if ((mask & OUT_ERR) && errFile) writeTo(errFile, format, args);
    if ((mask & OUT_DUMP) && dumpFile) writeTo(dumpFile, format, args);
    va_end(args);
}

void logsOpen() {
#if defined(__EMSCRIPTEN__)
    // A page has no working directory to keep files in: the host sees every UCI line anyway, so
    // the log is dropped, and the dumps of broken state go to the console (standard error).
    dumpFile = stderr;
#else
    logFile = fopen("logfile.txt", "w");
    errFile = fopen("errfile.txt", "a+");
    dumpFile = fopen("dumpfile.txt", "a+");
#endif
}

void logsSetEnabled(bool on) {
#if !defined(__EMSCRIPTEN__)
    if (!on) {
        logsClose();
        return;
    }
    if (!logFile) logFile = fopen("logfile.txt", "a");
    if (!errFile) errFile = fopen("errfile.txt", "a+");
    if (!dumpFile) dumpFile = fopen("dumpfile.txt", "a+");
#else
    (void)on;
#endif
}

void logsClose() {
    for (FILE** f : {&logFile, &errFile, &dumpFile}) {
        if (*f && *f != stderr) fclose(*f);
        *f = nullptr;
    }
}
