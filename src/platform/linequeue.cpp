/*
 * Unread bytes stay packed at the front of one flat array: a push appends at count, a take shifts
 * the rest down.
 */
#include "platform/linequeue.h"

#include <cstring>

int lineQueuePush(LineQueue& q, const char* data, int n) {
    int room = LINE_QUEUE_SIZE - q.count;
    if (n > room) n = room;
    if (n > 0) memcpy(q.bytes + q.count, data, size_t(n));
    q.count += n;
    return n;
}

bool lineQueueHasLine(const LineQueue& q) {
    return q.ended || q.count == LINE_QUEUE_SIZE || memchr(q.bytes, '\n', size_t(q.count));
}

int lineQueueTake(LineQueue& q, char* buffer, int size) {
    if (q.count == 0 || size < 2) return 0;
    // Leaves room for the terminator: with size 5 and "ab\ncd" held, n is 4, then 3 at the
    // newline.
    int n = q.count < size - 1 ? q.count : size - 1;
    const char* end = static_cast<const char*>(memchr(q.bytes, '\n', size_t(n)));
    if (end) n = int(end - q.bytes) + 1;
    memcpy(buffer, q.bytes, size_t(n));
    buffer[n] = '\0';
    q.count -= n;
    // The two ranges may overlap, which memcpy does not allow.
    memmove(q.bytes, q.bytes + n, size_t(q.count));
    return n;
}
