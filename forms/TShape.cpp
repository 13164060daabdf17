#include "forms/TShape.h"

#include "forms/detail/Native.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace forms::detail {
namespace {

class ShapeWidget : public QWidget {
public:
    explicit ShapeWidget(const TShape& shape) : shape_(shape) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TPen& pen = *shape_.Pen();
        const TBrush& brush = *shape_.Brush();
        if (pen.Style() == TPenStyle::psClear)
            painter.setPen(Qt::NoPen);
        else
            painter.setPen(QPen(ToQColor(pen.Color()), std::max(1, pen.Width()), Qt::SolidLine, Qt::SquareCap,
                                Qt::MiterJoin));
        if (brush.Style() == TBrushStyle::bsClear)
            painter.setBrush(Qt::NoBrush);
        else
            painter.setBrush(ToQColor(brush.Color()));

        // The outline covers the outermost pixels of the figure: a 1-pixel
        // pen on a 25 x 25 circle touches pixels 0 and 24 on each side. The
        // path runs half a pen inside the bounds so that the whole pen lands
        // inside them at any pixel density.
        const double penWidth = pen.Style() == TPenStyle::psClear ? 0.0 : std::max(1, pen.Width());
        QRectF bounds(0, 0, width(), height());
        if (shape_.Shape() == TShapeType::stCircle) {
            const double side = std::min(bounds.width(), bounds.height());
            bounds = QRectF(std::floor((bounds.width() - side) / 2), std::floor((bounds.height() - side) / 2), side, side);
        }
        const QRectF figure = bounds.adjusted(penWidth / 2, penWidth / 2, -penWidth / 2, -penWidth / 2);
        if (shape_.Shape() == TShapeType::stRectangle)
            painter.drawRect(figure);
        else
            painter.drawEllipse(figure);
    }

private:
    const TShape& shape_;
};

} // namespace
} // namespace forms::detail

TShape::TShape(TComponent* AOwner)
    : TControl(AOwner)
    , pen_(std::make_unique<TPen>())
    , brush_(std::make_unique<TBrush>())
{
    // A screen reader sees the figure as a picture.
    forms::detail::GiveAccessibleRole<forms::detail::ShapeWidget, QAccessible::Graphic>();
    AttachNative(std::make_unique<forms::detail::Native>(new forms::detail::ShapeWidget(*this)));
    pen_->OnChange = [this](TObject*) { Repaint(); };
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
    if (QWidget* widget = Native().widget)
        widget->update();
}
