#pragma once

#include "forms/TBrush.h"
#include "forms/TControl.h"
#include "forms/TPen.h"

#include <memory>

enum class TShapeType { stCircle };

/// A drawn figure, outlined with Pen and filled with Brush; the parent shows
/// through outside it. The one figure is the circle that touches all four
/// sides of a square's bounds.
class TShape : public TControl {
public:
    explicit TShape(TComponent* AOwner);
    ~TShape() override;

    TShapeType Shape() const { return shape_; }
    void SetShape(TShapeType Value);
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }

private:
    void Repaint();

    TShapeType shape_ = TShapeType::stCircle;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
};
