#include "forms/detail/ToolkitWidget.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace forms::detail {

QRect ToolkitBounds(const TControl& control)
{
    constexpr int limit = 1 << 24;
    return QRect(std::clamp(control.Left(), -limit, limit), std::clamp(control.Top(), -limit, limit),
                 std::clamp(control.Width(), 0, limit), std::clamp(control.Height(), 0, limit));
}

QColor ToQColor(TColor color)
{
    // A plain colour is its own value; only a system colour asks the
    // toolkit, which the ball's paint on every tick need not do.
    if ((color >> 24) != 0xFF)
        return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
    const QPalette palette = QApplication::palette();
    switch (color) {
    case clWindowText:
        return palette.color(QPalette::WindowText);
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clBtnShadow:
        return palette.color(QPalette::Dark);
    case clBtnText:
        return palette.color(QPalette::ButtonText);
    case clBtnHighlight:
        return palette.color(QPalette::Light);
    default:
        // A system colour that the toolkit has no role for is drawn as a
        // window.
        return palette.color(QPalette::Window);
    }
}

} // namespace forms::detail
