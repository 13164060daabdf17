#include "forms/EntryPoint.h"
#include "forms/Exception.h"
#include "forms/TApplication.h"
#include "ui/Unit1.h"

// The program's entry routine. It takes nothing from its arguments.
int WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(&exception);
    }
    return 0;
}
