/*
 * Converts a control's stored bounds and colours into toolkit values, limiting the first and
 * looking up system colours in the application palette at each call.
 */
#include "forms/detail/Native.h"

#include <QApplication>
#include <QPalette>

#include <algorithm>

namespace forms::detail {

QRect ToolkitBounds(const TControl& control)
{
    // Keeps position plus size at 2^25 or less, far from integer overflow; a negative width or
    // height becomes 0.
    constexpr int limit = 1 << 24;
    return QRect(std::clamp(control.Left(), -limit, limit), std::clamp(control.Top(), -limit, limit),
                 std::clamp(control.Width(), 0, limit), std::clamp(control.Height(), 0, limit));
}

QColor ToQColor(TColor color)
{
    // A top byte of 0xFF marks a system colour, its low byte the index: 0xFF00000F gives 15, the
    // button face.
    if ((color >> 24) == 0xFF) {
        const QPalette palette = QApplication::palette();
        switch (color & 0xFF) {
        case 8: // window text
            return palette.color(QPalette::WindowText);
        case 15: // button face
            return palette.color(QPalette::Button);
        case 16: // button shadow
            return palette.color(QPalette::Dark);
        case 18: // button text
            return palette.color(QPalette::ButtonText);
        case 20: // button highlight
            return palette.color(QPalette::Light);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

} // namespace forms::detail
