#pragma once

#include "forms/Graphics.h"
#include "forms/TGraphicsObject.h"

/// The solid fill a shape is drawn with.
class TBrush : public TGraphicsObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor Value);

private:
    TColor color_ = clWhite;
};
