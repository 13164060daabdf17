#include "forms/TShape.h"

#include "forms/detail/Native.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace forms::detail {

class ShapeWidget : public QWidget {
public:
    explicit ShapeWidget(const TShape& shape) : shape_(shape) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TPen& pen = *shape_.Pen();
        painter.setPen(QPen(ToQColor(pen.Color()), pen.Width(), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(ToQColor(shape_.Brush()->Color()));

        // The outline covers the outermost pixels of the figure: a 1-pixel
        // pen on a 25 x 25 circle touches pixels 0 and 24 on each side. The
        // path runs half a pen inside the bounds so that the whole pen lands
        // inside them at any pixel density.
        const double penWidth = pen.Width();
        const double side = std::min(width(), height());
        const QRectF bounds(std::floor((width() - side) / 2), std::floor((height() - side) / 2), side, side);
        painter.drawEllipse(bounds.adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2));
    }

private:
    const TShape& shape_;
};

} // namespace forms::detail

using forms::detail::ShapeWidget;
using forms::detail::WidgetOf;

TShape::TShape(TComponent* AOwner)
    : TControl(AOwner)
    , pen_(std::make_unique<TPen>())
    , brush_(std::make_unique<TBrush>())
{
    // A screen reader sees the figure as a picture.
    forms::detail::GiveAccessibleRole<ShapeWidget, QAccessible::Graphic>();
    AttachNative(std::make_unique<forms::detail::Native>(new ShapeWidget(*this)));
    brush_->OnChange = [this](TObject*) { Repaint(); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType Value)
{
    if (Value == shape_)
        return;
    shape_ = Value;
    Repaint();
}

void TShape::Repaint()
{
    WidgetOf(*this).update();
}
