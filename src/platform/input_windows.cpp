// Standard input on Windows: a console, or a pipe from the GUI. Whether a read would block is
// asked of the pipe (bytes waiting) or of the console (input events waiting). A pipe that
// refuses the question (Wine's stand-in for a host pipe answers "not supported") is read by a
// helper thread instead, which hands whole lines over.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/input.h"
#include "platform/linequeue.h"
#include "platform/output.h"

namespace {
enum InputMethod { UNDECIDED, PIPE, CONSOLE, READER };

InputMethod method = UNDECIDED;
HANDLE input = nullptr;

// The reader thread's hand-over: guarded by lock; changed is signalled on every change.
CRITICAL_SECTION lock;
CONDITION_VARIABLE changed;
LineQueue queue;

DWORD WINAPI readerThread(LPVOID) {
    static char chunk[4096];
    for (;;) {
        DWORD got = 0;
        bool ok = ReadFile(input, chunk, sizeof chunk, &got, nullptr) && got > 0;
        EnterCriticalSection(&lock);
        if (!ok) {
            queue.ended = true;
            WakeAllConditionVariable(&changed);
            LeaveCriticalSection(&lock);
            return 0;
        }
        int done = 0;
        for (;;) {
            done += lineQueuePush(queue, chunk + done, int(got) - done);
            WakeAllConditionVariable(&changed);
            if (done == int(got)) break;
            SleepConditionVariableCS(&changed, &lock, INFINITE);  // full: wait for the engine
        }
        LeaveCriticalSection(&lock);
    }
}

bool startReader() {
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&changed);
    HANDLE thread = CreateThread(nullptr, 0, readerThread, nullptr, 0, nullptr);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

// Decided once, on the first read or look, and kept for the run.
void chooseMethod() {
    input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        // Window-size and mouse events would count as input without ever making a line.
        SetConsoleMode(input, mode & ~DWORD(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
        FlushConsoleInputBuffer(input);
        timeBeginPeriod(1);  // the waits below sleep 1 ms at a time
        method = CONSOLE;
        outPrint(OUT_LOG, "info string Input: console, polled for input events\n");
        return;
    }
    DWORD waiting = 0;
    if (PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) ||
        GetLastError() == ERROR_BROKEN_PIPE) {
        // Binary: the runtime then never holds back a character the peek cannot see; the
        // CR of CR-LF is dropped by the engine.
        _setmode(_fileno(stdin), _O_BINARY);
        timeBeginPeriod(1);
        method = PIPE;
        outPrint(OUT_LOG, "info string Input: pipe, polled with PeekNamedPipe\n");
        return;
    }
    unsigned long error = GetLastError();
    if (startReader()) {
        method = READER;
        outPrint(
            OUT_LOG,
            "info string Input: no peek at standard input (error %lu), read by a helper thread\n",
            error);
        return;
    }
    // No thread either: plain reads still work, but a poll then waits for a whole line.
    _setmode(_fileno(stdin), _O_BINARY);
    method = PIPE;
    outPrint(OUT_LOG,
             "info string Input: no peek at standard input (error %lu) and no helper thread\n",
             error);
}

bool somethingWaiting() {
    DWORD count = 0;
    if (method == CONSOLE) {
        // A lone event (a key released, a focus change) makes no line.
        return !GetNumberOfConsoleInputEvents(input, &count) || count > 1;
    }
    // A failed peek (the GUI closed the pipe) lets the read meet the end of input.
    return !PeekNamedPipe(input, nullptr, 0, nullptr, &count, nullptr) || count > 0;
}
}  // namespace

bool inputWaiting(int timeoutMs) {
    if (method == UNDECIDED) chooseMethod();
    int64_t deadline = getTime() + timeoutMs;
    if (method == READER) {
        EnterCriticalSection(&lock);
        bool ready;
        while (!(ready = lineQueueHasLine(queue))) {
            int64_t left = deadline - getTime();
            if (left <= 0) break;
            SleepConditionVariableCS(&changed, &lock, DWORD(left));
        }
        LeaveCriticalSection(&lock);
        return ready;
    }
    for (;;) {
        if (somethingWaiting()) return true;
        if (getTime() >= deadline) return false;
        Sleep(1);
    }
}

int inputReadPiece(char* buffer, int size) {
    if (method == UNDECIDED) chooseMethod();
    if (method != READER) return stdioReadPiece(buffer, size);
    EnterCriticalSection(&lock);
    while (!lineQueueHasLine(queue) && queue.count < size - 1)
        SleepConditionVariableCS(&changed, &lock, INFINITE);
    const int got = lineQueueTake(queue, buffer, size);
    WakeAllConditionVariable(&changed);  // room for the reader thread
    LeaveCriticalSection(&lock);
    return got;
}
