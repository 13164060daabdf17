/*
 * Stores the fill colour and calls Changed only when it differs.
 */
#include "forms/TBrush.h"

void TBrush::SetColor(TColor Value)
{
    if (Value == color_)
        return;
    color_ = Value;
    Changed();
}
