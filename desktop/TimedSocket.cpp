/*
 * Turns one absolute deadline into poll timeouts, so that successive waits share it, and connects
 * sockets under it.
 */
#include "desktop/TimedSocket.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace desktop {

int Remaining(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // Cut to whole milliseconds, 0.9 ms gives 0; a negative timeout would make poll wait for ever.
    return left > 0 ? static_cast<int>(left) : 0;
}

int ConnectWithin(const sockaddr* address, socklen_t size, int family, Clock::time_point end)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address, size) == 0)
        return fd;
    if (errno == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        // A refused connection also wakes poll, so SO_ERROR decides; the returned descriptor stays
        // non-blocking.
        if (::poll(&wait, 1, Remaining(end)) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
            error == 0)
            return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace desktop
