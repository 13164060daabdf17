#include "forms/EntryPoint.h"

#include "forms/TApplication.h"

#include "desktop/Desktop.h"

#include <cstdio>

int StartProgram(TEntryRoutine entry)
{
    try {
        Application = new TApplication;
    } catch (const desktop::NoDisplay& error) {
        // Nothing of the toolkit was built: one line says why there is no
        // window.
        std::fprintf(stderr, "%s: %s\n", desktop::ProgramName().c_str(), error.what());
        return 1;
    }

    char noArguments[] = "";
    const int result = entry(nullptr, nullptr, noArguments, SW_SHOWNORMAL);

    delete Application;
    Application = nullptr;
    return result;
}
