// The one formatted-output routine, the log files and the millisecond clock: a utility any
// layer may use.
#pragma once

#include <cstdint>

#include "platform/compiler.h"

enum OutMask : int { OUT_STDOUT = 1, OUT_LOG = 2, OUT_ERR = 4, OUT_DUMP = 8 };

// Formats once per destination (stdout, log, error file, dump file) and flushes each at once.
void outPrint(int mask, const char* format, ...) PRINTF_FORMAT(2, 3);
// "logfile.txt" emptied, "errfile.txt" and "dumpfile.txt" appended; a file that cannot be
// opened is skipped by all output.
void logsOpen();
void logsClose();
// Off closes the three files; on opens those that are closed, appending, so that nothing
// written before is lost.
void logsSetEnabled(bool on);
// Milliseconds of a monotonic clock (system_posix.cpp, system_windows.cpp): for elapsed times
// and limits only, it never jumps when the wall clock is set.
int64_t getTime();
