#include "forms/TBrush.h"

void TBrush::SetColor(TColor Value)
{
    if (Value == color_)
        return;
    color_ = Value;
    Changed();
}

void TBrush::SetStyle(TBrushStyle Value)
{
    if (Value == style_)
        return;
    style_ = Value;
    Changed();
}
