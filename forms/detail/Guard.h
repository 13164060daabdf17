#pragma once

// Layer-internal: every call from the toolkit into the program's code goes
// through Guard. A C++ exception must never unwind through the toolkit's
// event loop, so each error is caught here and handed to the application
// object's report.

#include "forms/TApplication.h"

namespace forms::detail {

template <class F>
void Guard(TObject* sender, F&& call) noexcept
{
    try {
        call();
    } catch (...) {
        if (Application)
            Application->HandleException(sender);
    }
}

/// Calls an event if one is bound, guarded.
inline void Fire(const TNotifyEvent& event, TObject* sender) noexcept
{
    if (event)
        Guard(sender, [&] { event(sender); });
}

} // namespace forms::detail
