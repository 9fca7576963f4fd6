// Threads on Windows.
#include <windows.h>

#include <process.h>

#include "platform/thread.h"

namespace {

constexpr unsigned STACK_BYTES = 8u << 20;

struct Started {
    HANDLE handle;
    std::function<void()> body;
};

unsigned __stdcall threadMain(void* arg) {
    static_cast<Started*>(arg)->body();
    return 0;
}

}  // namespace

bool threadStart(SystemThread& thread, std::function<void()> body) {
    auto* started = new Started{nullptr, std::move(body)};
    // The flag makes STACK_BYTES (8 << 20, 8 MB) address space to reserve, not memory to commit at
    // the start.
    const uintptr_t h = _beginthreadex(nullptr, STACK_BYTES, threadMain, started,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (h == 0) {
        delete started;
        return false;
    }
    // The new thread may already be running; threadMain reads only body, so this late write cannot
    // race with it.
    started->handle = reinterpret_cast<HANDLE>(h);
    thread.handle = started;
    return true;
}

void threadJoin(SystemThread& thread) {
    auto* started = static_cast<Started*>(thread.handle);
    if (!started) return;
    // The running body lives in *started, so the wait must come before the delete.
    WaitForSingleObject(started->handle, INFINITE);
    CloseHandle(started->handle);
    delete started;
    // A second join then returns at once.
    thread.handle = nullptr;
}
