// Threads on POSIX systems and in WebAssembly (emscripten's pthreads are web workers).
#include <pthread.h>

#include "platform/thread.h"

namespace {

#if defined(__EMSCRIPTEN__)
// Every stack is taken from the one linear memory, at most 2 GB: MAX_THREADS must fit.
constexpr size_t STACK_BYTES = size_t(2) << 20;
#else
constexpr size_t STACK_BYTES = size_t(8) << 20;
#endif

struct Started {
    pthread_t id;
    std::function<void()> body;
};

void* threadMain(void* arg) {
    static_cast<Started*>(arg)->body();
    return nullptr;
}

}  // namespace

bool threadStart(SystemThread& thread, std::function<void()> body) {
    auto* started = new Started{pthread_t(), std::move(body)};
    pthread_attr_t attr;
    bool ok = pthread_attr_init(&attr) == 0;
    if (ok) {
        ok = pthread_attr_setstacksize(&attr, STACK_BYTES) == 0 &&
             pthread_create(&started->id, &attr, threadMain, started) == 0;
        pthread_attr_destroy(&attr);
    }
    if (!ok) {
        delete started;
        return false;
    }
    thread.handle = started;
    return true;
}

void threadJoin(SystemThread& thread) {
    auto* started = static_cast<Started*>(thread.handle);
    if (!started) return;
    pthread_join(started->id, nullptr);
    delete started;
    thread.handle = nullptr;
}
