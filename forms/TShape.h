#pragma once

#include "forms/TBrush.h"
#include "forms/TGraphicControl.h"
#include "forms/TPen.h"

#include <memory>

enum class TShapeType { stCircle };

namespace forms::detail {
class ShapeLook;
}

/// A drawn figure, outlined with Pen and filled with Brush; the parent shows
/// through outside it. The one figure is the circle that touches all four
/// sides of a square's bounds, the same in every mirror image. It is drawn
/// once for each colour, size and pixel density, and painted from that.
class TShape : public TGraphicControl {
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType Value);
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }

private:
    void Paint(forms::detail::Canvas& Canvas) const override;

    TShapeType shape_ = TShapeType::stCircle;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<forms::detail::ShapeLook> look_;
};
