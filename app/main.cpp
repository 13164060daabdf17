/*
 * Hands WinMain to StartProgram, whose result becomes the process's exit status.
 */
#include "forms/EntryPoint.h"

int main()
{
    return StartProgram(WinMain);
}
