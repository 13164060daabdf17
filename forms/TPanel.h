#pragma once

#include "forms/Graphics.h"
#include "forms/TWinControl.h"

/// A field with a 1-pixel raised frame on its outermost pixels (light top
/// and left, dark bottom and right), face colour inside, and its caption
/// centred. Its children's coordinates count from its outer corner, and they
/// are drawn over the frame. It never takes the focus.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);

    /// The face: the system's button face.
    TColor Color() const { return clBtnFace; }

protected:
    void CaptionChanged() override;
    void ApplyTabStop() override;
    void ApplySystemColours() override;
};
