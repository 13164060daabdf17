#include "forms/TPanel.h"

#include "forms/detail/GraphicChildren.h"
#include "forms/detail/ToolkitWidget.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

namespace forms::detail {

class PanelWidget : public QWidget {
public:
    explicit PanelWidget(const TPanel& panel)
        : panel_(panel)
    {
        // The face is the widget's own background, which the toolkit fills
        // in the same pass as it works out what to repaint; being opaque, it
        // also spares the form's background beneath the panel.
        setAutoFillBackground(true);
        ApplyFace();
    }

    void ApplyFace()
    {
        QPalette face = palette();
        face.setColor(QPalette::Window, ToQColor(panel_.Color()));
        setPalette(face);
    }

    const TWinControl& Container() const { return panel_; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // A moving ball makes the panel repaint two small squares many times a
        // second, mostly well inside the frame: then only the ball is drawn on
        // top of the face.
        if (!panel_.Caption().empty() || !rect().adjusted(1, 1, -1, -1).contains(event->rect()))
            PaintFrameAndCaption();
        GraphicChildren::Paint(panel_, *this, event->region());
    }

private:
    void PaintFrameAndCaption()
    {
        const QRect r = rect();
        QPainter painter(this);
        // The frame is filled, not stroked, so that it stays exactly one pixel
        // of the layout wide at any pixel density. The dark edges go last and
        // so own the two corners where the colours meet.
        const QColor light = ToQColor(clBtnHighlight);
        const QColor dark = ToQColor(clBtnShadow);
        painter.fillRect(QRect(0, 0, r.width(), 1), light);
        painter.fillRect(QRect(0, 0, 1, r.height()), light);
        painter.fillRect(QRect(0, r.height() - 1, r.width(), 1), dark);
        painter.fillRect(QRect(r.width() - 1, 0, 1, r.height()), dark);
        if (!panel_.Caption().empty()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignCenter | Qt::TextSingleLine,
                             QString::fromStdString(panel_.Caption()));
        }
    }

    const TPanel& panel_;
};

} // namespace forms::detail

using forms::detail::PanelWidget;
using forms::detail::WidgetOf;

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner)
{
    // A screen reader sees the panel as a pane holding the controls on it.
    forms::detail::GiveContainerAccessibleRole<PanelWidget, QAccessible::Pane>();
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(new PanelWidget(*this)));
    ApplyTabStop();
}

void TPanel::ApplySystemColours()
{
    WidgetOf<PanelWidget>(*this).ApplyFace();
    TWinControl::ApplySystemColours();
}

void TPanel::CaptionChanged()
{
    WidgetOf(*this).update();
}

void TPanel::ApplyTabStop()
{
    WidgetOf(*this).setFocusPolicy(Qt::NoFocus);
}
