#pragma once

// The toolkit calls into the desktop code from its event loop (a bus signal,
// a timer, a window's event), and no C++ exception may unwind through that
// loop. Each such call goes through Guard, which hands an error to whoever
// the program named to report it (see Session), and goes on.

#include <exception>
#include <functional>

namespace desktop {

// Where errors of calls from the toolkit go; nowhere while it is empty.
void SetErrorReport(std::function<void(std::exception_ptr)> report);

// Hands the error being handled to the report.
void ReportCurrentError() noexcept;

// Runs `call` as a call in from the toolkit.
template <class F>
void Guard(F&& call) noexcept
{
    try {
        call();
    } catch (...) {
        ReportCurrentError();
    }
}

} // namespace desktop
