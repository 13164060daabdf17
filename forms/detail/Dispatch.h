#pragma once

// Layer-internal: every call from the toolkit into the program's code is
// dispatched here. A C++ exception must never unwind through the toolkit's
// event loop, so each error is caught and handed to the application's report,
// which opens once the event that raised it has been handled. And a handler
// often writes Left and then Top: the controls it moves are moved once, when
// the outermost handler returns, within the same event.

#include "forms/TObject.h"

class TControl;

namespace forms::detail {

// While one lives, a handler of the program is running. Scopes nest (a
// handler can make the toolkit call another); when the outermost one ends,
// the controls whose bounds were written meanwhile are moved.
class HandlerScope {
public:
    HandlerScope() noexcept;
    ~HandlerScope();
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

    // Whether any handler is running now.
    static bool Active() noexcept;
    // Moves `control` to its written bounds when the outermost scope ends.
    static void DeferBounds(TControl& control);
    // Forgets `control`, which is being destroyed.
    static void Forget(TControl& control) noexcept;
    // Hands the error being handled to the application's report.
    static void ReportCurrentError() noexcept;
};

// Runs `call` as a handler of the program.
template <class F>
void Guard(F&& call) noexcept
{
    HandlerScope scope;
    try {
        call();
    } catch (...) {
        HandlerScope::ReportCurrentError();
    }
}

// Calls an event if one is bound, as a handler.
inline void Fire(const TNotifyEvent& event, TObject* sender) noexcept
{
    if (event)
        Guard([&] { event(sender); });
}

} // namespace forms::detail
