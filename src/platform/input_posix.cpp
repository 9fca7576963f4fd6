// Standard input on POSIX systems: poll() answers whether a read would block.
#include <poll.h>

#include <cstdio>

#include "platform/input.h"

namespace {
// Characters stdio has already taken from the system but not handed out; poll() cannot see
// them. stdin is unbuffered, so this is at most an unread character.
bool readAhead() {
#if defined(__GLIBC__)
    return stdin->_IO_read_ptr < stdin->_IO_read_end;
#else
    return false;
#endif
}
}  // namespace

bool inputWaiting(int timeoutMs) {
    if (readAhead()) return true;
    pollfd pfd{0, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    return pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL);
}

bool inputReadLine(char* buffer, int size) { return fgets(buffer, size, stdin) != nullptr; }
