#include "forms/detail/ApplicationState.h"

#include "forms/detail/DesktopScheme.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace forms::detail {

ApplicationState::ApplicationState() = default;
ApplicationState::~ApplicationState() = default;

std::string ExecutableTitle()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && !exe.stem().empty())
        return exe.stem().string();
    // Without /proc (a sandbox may hide it), the name the program was
    // started by says the same, short of any link it was started through.
    return std::filesystem::path(program_invocation_short_name).stem().string();
}

} // namespace forms::detail
