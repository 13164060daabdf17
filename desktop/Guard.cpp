#include "desktop/Guard.h"

namespace desktop {

namespace {

std::function<void(std::exception_ptr)>& Report()
{
    static std::function<void(std::exception_ptr)> report;
    return report;
}

} // namespace

void SetErrorReport(std::function<void(std::exception_ptr)> report)
{
    Report() = std::move(report);
}

void ReportCurrentError() noexcept
{
    try {
        if (Report())
            Report()(std::current_exception());
    } catch (...) {
        // The report itself failed (out of memory, most likely): there is
        // nowhere left to report to, and the loop must go on.
    }
}

} // namespace desktop
