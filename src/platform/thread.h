// Threads with a stack of a size we chose, not the system's: macOS gives a secondary thread
// 512 KB, and a deep search nests some 220 node frames of about 4 KB.
#pragma once

#include <functional>

// The most threads a program runs at once ("Threads", the tools' jobs, the trainer's threads).
constexpr int MAX_THREADS = 256;

struct SystemThread {
    void* handle = nullptr;  // the system's thread, while one runs
};

// Starts `body` on a new thread with 8 MB of stack (2 MB a thread in WebAssembly, whose one
// memory holds every stack). False when the system refuses one.
bool threadStart(SystemThread& thread, std::function<void()> body);
// Waits until the thread's body has returned; nothing when none was started.
void threadJoin(SystemThread& thread);
