#pragma once

// Layer-internal: what the start-up questions to the desktop share. Each
// question has a deadline, and a peer that never accepts or never answers
// must not hold the program up past it.

#include <chrono>

#include <sys/socket.h>

namespace desktop {

using Clock = std::chrono::steady_clock;

// The milliseconds left until `end`, for poll(); 0 once it has passed.
int Remaining(Clock::time_point end);

// A stream socket of `family` connected to `address` without blocking, so
// that a listener that never accepts, its queue full, cannot hold the
// program up; -1 when it cannot be connected by `end`.
int ConnectWithin(const sockaddr* address, socklen_t size, int family, Clock::time_point end);

} // namespace desktop
