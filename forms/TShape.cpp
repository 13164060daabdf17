#include "forms/TShape.h"

#include "forms/detail/Native.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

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

        // The figure's outline runs along the outermost pixels: with a 1-pixel
        // pen, a 25 x 25 circle covers pixels 0 to 24, which the toolkit draws
        // as a 24 x 24 ellipse. Wider pens move inwards by half their width.
        const int penWidth = pen.Style() == TPenStyle::psClear ? 0 : std::max(1, pen.Width());
        int x = penWidth / 2;
        int y = penWidth / 2;
        int w = width() - penWidth + 1;
        int h = height() - penWidth + 1;
        if (shape_.Shape() == TShapeType::stCircle) {
            const int side = std::min(w, h);
            x += (w - side) / 2;
            y += (h - side) / 2;
            w = h = side;
        }
        const QRect figure(x, y, w - 1, h - 1);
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
