#include "forms/Placeholder.h"
int main(int argc, char* argv[]) { return RunPlaceholderWindow(argc, argv); }
