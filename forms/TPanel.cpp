#include "forms/TPanel.h"

#include "forms/detail/Native.h"

#include <QPainter>
#include <QWidget>

namespace forms::detail {
namespace {

class PanelWidget : public QWidget {
public:
    explicit PanelWidget(const TPanel& panel) : panel_(panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        painter.fillRect(r, ToQColor(panel_.Color()));
        painter.setPen(ToQColor(clBtnHighlight));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(ToQColor(clBtnShadow));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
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
