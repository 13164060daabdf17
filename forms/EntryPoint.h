#pragma once

// The classic GUI entry point and the start-up code that calls it. The
// program defines WinMain; the layer defines StartProgram, which main calls.

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using LPSTR = char*;
inline constexpr int SW_SHOWNORMAL = 1;

/// The program's entry routine. Its arguments carry nothing here: the
/// program takes nothing from its command line.
int WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

using TEntryRoutine = int (*)(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

/// Creates `Application`, calls `entry`, then destroys `Application` (its
/// forms first, then the toolkit) and returns what `entry` returned. The
/// command line goes nowhere, not even to the toolkit. When no display can
/// be opened it prints one line on stderr and ends the process with code 1.
int StartProgram(TEntryRoutine entry);
