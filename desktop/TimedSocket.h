#pragma once

// What the start-up questions to the desktop share. Each
// question has a deadline, and a peer that never accepts or never answers
// must not hold the program up past it.

#include <chrono>

#include <sys/socket.h>

namespace desktop {

using Clock = std::chrono::steady_clock;

// How long the start-up's questions to the desktop (the compositor's frames
// and the session bus's login, asked side by side) may take together, from
// the start of the first. A healthy dbus-daemon logs a client in (connect to
// the answer to Hello) in 3 ms, 7 ms at most, on an eight-core machine that
// others keep busy; in 7 to 12 ms, 170 ms at most, beside 24 busy loops
// more; and just after it was started in 94 ms at most once its socket is
// there (the daemon then takes up to 850 ms to make it, before which nothing
// connects). The whole question took 330 ms at most in those runs. A compositor's registry answers faster still. A bus
// slow at every answer (the toolkit's own connection waits out 1 s each)
// needs three of them: the authentication, the file descriptor negotiation
// and Hello, 3.02 s at 1 s an answer. 4 s is twelve times the slowest healthy
// question measured, keeps a bus that takes 1 s an answer, and still lets the
// window show within 5 s where a server never answers.
inline constexpr std::chrono::milliseconds kQuestionsDeadline{4000};

// The milliseconds left until `end`, for poll(); 0 once it has passed.
int Remaining(Clock::time_point end);

// A stream socket of `family` connected to `address` without blocking, so
// that a listener that never accepts, its queue full, cannot hold the
// program up; -1 when it cannot be connected by `end`.
int ConnectWithin(const sockaddr* address, socklen_t size, int family, Clock::time_point end);

} // namespace desktop
