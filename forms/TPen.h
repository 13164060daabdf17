#pragma once

#include "forms/Graphics.h"
#include "forms/TGraphicsObject.h"

enum class TPenStyle { psSolid, psClear };

/// The outline a shape is drawn with.
class TPen : public TGraphicsObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    int Width() const { return width_; }
    void SetWidth(int Value);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle Value);

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
};
