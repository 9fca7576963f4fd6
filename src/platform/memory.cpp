// What the large blocks of every system share.
#include "platform/memory.h"

#include <algorithm>

#include "platform/output.h"

void takeUpPages(void* block, size_t bytes) {
    // A page used for the first time costs the system a fault and a page of zeros; on some
    // machines that is the whole price of a large table. Paid here, not by a search that would
    // answer stop late, as far as about a second allows; a search takes up the rest. One
    // thread: a helper thread may not be had (little address space), and this must not fail.
    constexpr int64_t BUDGET_MS = 1000;
    constexpr size_t CHUNK = size_t(2) << 20;
    constexpr size_t PAGE = 4096;  // the smallest page of the systems we run on
    volatile char* const bytesOf = static_cast<volatile char*>(block);
    const int64_t deadline = getTime() + BUDGET_MS;
    for (size_t at = 0; at < bytes && getTime() < deadline; at += CHUNK) {
        // The block is zero and nothing else uses it yet: writing a zero changes nothing.
        const size_t end = std::min(bytes, at + CHUNK);
        for (size_t k = at; k < end; k += PAGE) bytesOf[k] = 0;
    }
}
