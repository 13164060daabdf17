#include "forms/TPanel.h"

#include "forms/detail/Native.h"

#include <QPainter>
#include <QWidget>

namespace forms::detail {
namespace {

class PanelWidget : public QWidget {
public:
    explicit PanelWidget(const TPanel& panel) : panel_(panel)
    {
        // paintEvent covers every pixel, so the toolkit need not paint the
        // parent's background beneath the panel first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, ToQColor(panel_.Color()));
        // The frame is filled, not stroked, so that it stays exactly one pixel
        // of the layout wide at any pixel density.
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

private:
    const TPanel& panel_;
};

} // namespace
} // namespace forms::detail

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner)
{
    // A screen reader sees the panel as a pane holding the controls on it.
    forms::detail::GiveAccessibleRole<forms::detail::PanelWidget, QAccessible::Pane>();
    AttachNative(std::make_unique<forms::detail::Native>(new forms::detail::PanelWidget(*this)));
    ApplyTabStop();
}

void TPanel::SetColor(TColor Value)
{
    if (Value == color_)
        return;
    color_ = Value;
    Native().widget->update();
}

void TPanel::CaptionChanged()
{
    Native().widget->update();
}

void TPanel::ApplyTabStop()
{
    Native().widget->setFocusPolicy(Qt::NoFocus);
}
