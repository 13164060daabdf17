#include "forms/EntryPoint.h"

#include "forms/TApplication.h"

#include "desktop/Desktop.h"

int StartProgram(TEntryRoutine entry)
{
    try {
        Application = new TApplication;
    } catch (const desktop::NoDisplay&) {
        // The desktop has said why there is no window.
        return 1;
    }

    char noArguments[] = "";
    const int result = entry(nullptr, nullptr, noArguments, SW_SHOWNORMAL);

    delete Application;
    Application = nullptr;
    return result;
}
