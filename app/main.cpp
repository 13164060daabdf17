#include "forms/WinMain.h"

int main(int argc, char* argv[])
{
    return StartProgram(argc, argv, WinMain);
}
