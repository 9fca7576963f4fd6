// Standard input on POSIX systems: poll() answers whether a read would block.
#include <poll.h>

#include <cstdio>

#include "platform/input.h"

// Standard input is unbuffered (main makes it so): stdio then reads one character at a time and
// holds none that poll() cannot see.
bool inputWaiting(int timeoutMs) {
    pollfd pfd{0, POLLIN, 0};
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    return pfd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL);
}

int inputReadPiece(char* buffer, int size) { return stdioReadPiece(buffer, size); }
