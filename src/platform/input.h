// Standard input for the idle loop and the search's poll alike: every read of it goes through
// here, because on some systems the only way to look at it without blocking is to own it.
#pragma once

// True when a read may find something: a line or part of one, the end of input or an error.
// Waits at most timeoutMs (0: only a look).
bool inputWaiting(int timeoutMs);
// Reads like fgets: at most size-1 characters up to and including the end of line, so a
// longer line comes in pieces. Blocks until it has them; false at end of input or on an error.
bool inputReadLine(char* buffer, int size);
