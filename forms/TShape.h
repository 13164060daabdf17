#pragma once

#include "forms/TBrush.h"
#include "forms/TControl.h"
#include "forms/TPen.h"

#include <memory>

enum class TShapeType { stRectangle, stEllipse, stCircle };

/// A drawn figure: outlined with Pen, filled with Brush. The parent shows
/// through outside the figure.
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

    TShapeType shape_ = TShapeType::stRectangle;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
};
