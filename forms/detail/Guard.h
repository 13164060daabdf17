#pragma once

// Layer-internal: every call from the toolkit into the program's code goes
// through Guard. A C++ exception must never unwind through the toolkit's
// event loop, so each error is caught here and reported once the event that
// raised it has been handled.

#include "forms/TObject.h"

#include <exception>

namespace forms::detail {

/// Hands `error` to the application object's report after the current event.
void ReportAfterEvent(std::exception_ptr error) noexcept;

/// How many guarded calls are running; bounds written inside one are applied
/// when the outermost returns.
extern int guardedCalls;
/// Moves the controls whose bounds were written during the guarded call.
void ApplyPendingBounds() noexcept;

template <class F>
void Guard(TObject*, F&& call) noexcept
{
    ++guardedCalls;
    try {
        call();
    } catch (...) {
        ReportAfterEvent(std::current_exception());
    }
    if (--guardedCalls == 0)
        ApplyPendingBounds();
}

/// Calls an event if one is bound, guarded.
inline void Fire(const TNotifyEvent& event, TObject* sender) noexcept
{
    if (event)
        Guard(sender, [&] { event(sender); });
}

} // namespace forms::detail
