#include "forms/EntryPoint.h"

#include "forms/TApplication.h"
#include "forms/detail/ApplicationState.h"
#include "forms/detail/DesktopStart.h"

#include <cstdio>

int StartProgram(TEntryRoutine entry)
{
    try {
        Application = new TApplication;
    } catch (const forms::detail::NoDisplay& error) {
        // Nothing of the toolkit was built: one line says why there is no
        // window.
        std::fprintf(stderr, "%s: %s\n", forms::detail::ExecutableTitle().c_str(), error.what());
        return 1;
    }

    char noArguments[] = "";
    const int result = entry(nullptr, nullptr, noArguments, SW_SHOWNORMAL);

    delete Application;
    Application = nullptr;
    return result;
}
