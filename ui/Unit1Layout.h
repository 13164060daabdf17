#pragma once

class TForm1;

// Creates TForm1's components in their stored order and gives them, and the
// form, their stored values and event bindings.
void ReadForm1Layout(TForm1& Form);
