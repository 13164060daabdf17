#pragma once

// Layer-internal, for tests only: what a test needs to reach past the
// library's API, in one place, so that the program's own code cannot.

class TTimer;

namespace forms::detail {

struct TestAccess {
    // Delivers one tick of `timer` now, as its interval passing would.
    static void Tick(TTimer& timer);
    // While set, every attempt to get a timer from the system fails as it
    // does when none are left.
    static void SetTimerCreationFails(bool fails);
};

} // namespace forms::detail
