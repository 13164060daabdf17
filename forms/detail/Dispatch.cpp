#include "forms/detail/Dispatch.h"

#include "forms/TApplication.h"
#include "forms/TControl.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace forms::detail {
namespace {

int depth = 0;
// The controls whose bounds a running handler has written, in order.
std::vector<TControl*> deferred;

} // namespace

HandlerScope::HandlerScope() noexcept
{
    ++depth;
}

HandlerScope::~HandlerScope()
{
    if (depth > 1) {
        --depth;
        return;
    }
    // Moving a widget can send events into the program, which may write
    // bounds again (then they join the list, and a scope opened meanwhile
    // does not flush it) or destroy a control (which leaves the list); so the
    // controls are taken off one at a time.
    while (!deferred.empty()) {
        TControl* control = deferred.front();
        deferred.erase(deferred.begin());
        control->ApplyDeferredBounds({});
    }
    --depth;
}

bool HandlerScope::Active() noexcept
{
    return depth > 0;
}

void HandlerScope::DeferBounds(TControl& control)
{
    deferred.push_back(&control);
}

void HandlerScope::Forget(TControl& control) noexcept
{
    std::erase(deferred, &control);
}

void HandlerScope::ReportCurrentError() noexcept
{
    if (Application)
        Application->ReportAfterEvent({}, std::current_exception());
}

} // namespace forms::detail
