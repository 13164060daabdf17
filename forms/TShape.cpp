#include "forms/TShape.h"

#include "forms/detail/GraphicChildren.h"
#include "forms/detail/ToolkitWidget.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace forms::detail {

// The circle as pixels, worked out once for each fill, outline, size and
// pixel density and kept: painting a tick then only copies it.
class ShapeLook {
public:
    const QPixmap& For(const TShape& shape, qreal dpr)
    {
        // The colours are kept as the toolkit shows them, so that a system
        // colour among them is drawn anew when the scheme changes.
        const Key key{ToQColor(shape.Brush()->Color()).rgba(),
                      ToQColor(shape.Pen()->Color()).rgba(),
                      shape.Pen()->Width(),
                      shape.Width(),
                      shape.Height(),
                      dpr};
        if (key != key_) {
            key_ = key;
            pixmap_ = QPixmap::fromImage(Draw(key));
            pixmap_.setDevicePixelRatio(dpr);
        }
        return pixmap_;
    }

private:
    struct Key {
        QRgb fill = 0;
        QRgb outline = 0;
        int penWidth = 0;
        int width = 0;
        int height = 0;
        qreal dpr = 0; // never a real density, so the first paint draws
        bool operator==(const Key&) const = default;
    };

    // The circle fills the largest square centred in the bounds. A device
    // pixel belongs to it when its centre lies inside the circle, and to the
    // outline when it lies less than a pen's width inside the edge. Tested
    // at pixel centres, a circle centred on the square gives the same pixels
    // in each mirror image, at any density; the centre never falls exactly
    // on the edge, so no rounding can tip one side.
    static QImage Draw(const Key& key)
    {
        const int width = qRound(key.width * key.dpr);
        const int height = qRound(key.height * key.dpr);
        QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const int side = std::min(width, height);
        if (side <= 0)
            return image;
        const int pen = std::max(1, qRound(key.penWidth * key.dpr));
        const QRgb fill = key.fill;
        const QRgb outline = key.outline;
        const int left = (width - side) / 2;
        const int top = (height - side) / 2;
        const double outer = side / 2.0;
        const double inner = std::max(0.0, outer - pen);
        for (int y = 0; y < side; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(top + y)) + left;
            const double dy = y + 0.5 - outer;
            for (int x = 0; x < side; ++x) {
                const double dx = x + 0.5 - outer;
                const double distance = dx * dx + dy * dy;
                if (distance <= inner * inner)
                    row[x] = fill;
                else if (distance <= outer * outer)
                    row[x] = outline;
            }
        }
        return image;
    }

    Key key_;
    QPixmap pixmap_;
};

} // namespace forms::detail

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner)
    , pen_(std::make_unique<TPen>())
    , brush_(std::make_unique<TBrush>())
    , look_(std::make_unique<forms::detail::ShapeLook>())
{
    brush_->OnChange = [this](TObject*) { Invalidate(); };
}

TShape::~TShape() = default;

void TShape::SetShape(TShapeType Value)
{
    if (Value == shape_)
        return;
    shape_ = Value;
    Invalidate();
}

void TShape::Paint(forms::detail::Canvas& Canvas) const
{
    Canvas.painter.drawPixmap(QPointF(0, 0), look_->For(*this, Canvas.painter.device()->devicePixelRatio()));
}
