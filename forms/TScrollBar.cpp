#include "forms/TScrollBar.h"

#include "forms/detail/Dispatch.h"
#include "forms/detail/ToolkitWidget.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace forms::detail {

class ScrollWidget : public QScrollBar {
public:
    explicit ScrollWidget(TScrollBar& bar)
        : QScrollBar(Qt::Horizontal)
        , bar_(bar)
    {
        connect(this, &QScrollBar::valueChanged, this, [this](int value) { bar_.PositionChanged({}, value); });
    }

protected:
    // The classic keys, the same for either orientation. The toolkit's own
    // mapping runs the other way for some of them, so none of it is used.
    void keyPressEvent(QKeyEvent* event) override
    {
        const int position = bar_.Position();
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            bar_.SetPosition(position - bar_.SmallChange());
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            bar_.SetPosition(position + bar_.SmallChange());
            break;
        case Qt::Key_PageUp:
            bar_.SetPosition(position - bar_.LargeChange());
            break;
        case Qt::Key_PageDown:
            bar_.SetPosition(position + bar_.LargeChange());
            break;
        case Qt::Key_Home:
            bar_.SetPosition(bar_.Min());
            break;
        case Qt::Key_End:
            bar_.SetPosition(bar_.Max());
            break;
        default:
            event->ignore();
            return;
        }
        event->accept();
    }

    // A notch of the wheel moves by SmallChange, as an arrow click does;
    // the toolkit would move by several lines. Turning the wheel away from
    // the user lowers the position. Wheels that report finer steps than a
    // notch add up until they make a whole one. A sideways wheel moves the
    // bar as well. A touchpad may report a swipe in pixels alone; then 10
    // of them count as a notch. Where an event has both, the angle counts,
    // so that no swipe is counted twice.
    void wheelEvent(QWheelEvent* event) override
    {
        constexpr int kPixelsPerNotch = 10;
        const QPoint delta = !event->angleDelta().isNull()
            ? event->angleDelta()
            : event->pixelDelta() * (QWheelEvent::DefaultDeltasPerStep / kPixelsPerNotch);
        wheelDelta_ += delta.y() != 0 ? delta.y() : delta.x();
        constexpr int kNotch = QWheelEvent::DefaultDeltasPerStep;
        while (wheelDelta_ >= kNotch) {
            wheelDelta_ -= kNotch;
            bar_.SetPosition(bar_.Position() - bar_.SmallChange());
        }
        while (wheelDelta_ <= -kNotch) {
            wheelDelta_ += kNotch;
            bar_.SetPosition(bar_.Position() + bar_.SmallChange());
        }
        event->accept();
    }

private:
    TScrollBar& bar_;
    int wheelDelta_ = 0;
};

} // namespace forms::detail

using forms::detail::ScrollWidget;
using forms::detail::WidgetOf;

TScrollBar::TScrollBar(TComponent* AOwner)
    : TWinControl(AOwner)
{
    auto* bar = new ScrollWidget(*this);
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(bar));
    ApplyRange();
    bar->setSingleStep(smallChange_);
    bar->setPageStep(largeChange_);
    SetTabStop(true);
}

void TScrollBar::SetPageSize(int Value)
{
    if (Value == pageSize_)
        return;
    pageSize_ = Value;
    ApplyRange();
}

void TScrollBar::ApplyRange()
{
    // The toolkit clamps its value into the new range and reports the change
    // through PositionChanged, like any other move.
    const int top = std::max(min_, max_ - std::max(pageSize_ - 1, 0));
    WidgetOf<ScrollWidget>(*this).setRange(min_, top);
}

void TScrollBar::SetPosition(int Value)
{
    ScrollWidget& bar = WidgetOf<ScrollWidget>(*this);
    Value = std::clamp(Value, bar.minimum(), bar.maximum());
    if (Value == position_)
        return;
    bar.setValue(Value); // comes back through PositionChanged
}

void TScrollBar::PositionChanged(forms::detail::PassKey<forms::detail::ScrollWidget>, int Value)
{
    if (Value == position_)
        return;
    position_ = Value;
    forms::detail::Fire(OnChange, this);
}

void TScrollBar::SetLargeChange(int Value)
{
    if (Value == largeChange_)
        return;
    largeChange_ = Value;
    WidgetOf<ScrollWidget>(*this).setPageStep(Value);
}
