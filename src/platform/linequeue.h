// Bytes of standard input handed over by a reader thread and taken out again the way fgets
// takes them. Plain data: the caller does the locking.
#pragma once

constexpr int LINE_QUEUE_SIZE = 1 << 16;

struct LineQueue {
    char bytes[LINE_QUEUE_SIZE];
    int count = 0;
    bool ended = false;  // no bytes will follow the ones held: end of input or a read error
};

// Appends up to n bytes; returns how many fitted.
int lineQueuePush(LineQueue& q, const char* data, int n);
// True when a read need not wait for more bytes: a whole line is held, the input has ended,
// or the queue is full (a line that long is handed out in pieces).
bool lineQueueHasLine(const LineQueue& q);
// Takes at most size-1 characters, up to and including the first end of line, into buffer
// and terminates it; returns how many. 0 when nothing is held (then buffer is untouched).
int lineQueueTake(LineQueue& q, char* buffer, int size);
