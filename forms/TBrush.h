#pragma once

#include "forms/Graphics.h"
#include "forms/TGraphicsObject.h"

enum class TBrushStyle { bsSolid, bsClear };

/// The fill a shape is drawn with.
class TBrush : public TGraphicsObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle Value);

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};
