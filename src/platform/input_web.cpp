// Standard input in WebAssembly: there is no console to read. The host (a Web Worker's message
// handler, or Node's standard input) hands whole lines over through webInputLine on the
// runtime's own thread, while the engine runs on a thread of its own and may wait for them.
// The hand-over never blocks the host for long: the engine's output is written through that
// same host thread.
#include <emscripten/emscripten.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "platform/input.h"

namespace {
std::mutex lock;
std::condition_variable changed;
std::deque<std::string> lines;  // each without its end of line
size_t handedOut = 0;           // characters of the front line already read (a line in pieces)
bool ended = false;

bool readable() { return !lines.empty() || ended; }
}  // namespace

extern "C" {
// A line from the host, without its end of line.
EMSCRIPTEN_KEEPALIVE void webInputLine(const char* text) {
    std::lock_guard<std::mutex> hold(lock);
    lines.emplace_back(text);
    changed.notify_all();
}

// No line will follow: reads then fail, which the engine takes as quit.
EMSCRIPTEN_KEEPALIVE void webInputEnd() {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_all();
}
}

bool inputWaiting(int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock);
    if (timeoutMs <= 0) return readable();
    return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), readable);
}

int inputReadPiece(char* buffer, int size) {
    if (size < 2) return 0;
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, readable);
    if (lines.empty()) return 0;
    // Handed out like fgets: the line and its end of line, a longer line in pieces.
    const std::string& line = lines.front();
    size_t left = line.size() - handedOut;
    size_t room = size_t(size) - 1;
    if (left + 1 <= room) {
        memcpy(buffer, line.data() + handedOut, left);
        buffer[left] = '\n';
        buffer[left + 1] = '\0';
        lines.pop_front();
        handedOut = 0;
        return int(left + 1);
    }
    memcpy(buffer, line.data() + handedOut, room);
    buffer[room] = '\0';
    handedOut += room;
    return int(room);
}
