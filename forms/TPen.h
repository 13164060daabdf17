#pragma once

#include "forms/Graphics.h"
#include "forms/TGraphicsObject.h"

/// The outline a shape is drawn with: solid black, one pixel wide.
class TPen : public TGraphicsObject {
public:
    TColor Color() const { return clBlack; }
    int Width() const { return 1; }
};
