#pragma once
// Opens an empty window until the real form exists.
int RunPlaceholderWindow(int argc, char* argv[]);
