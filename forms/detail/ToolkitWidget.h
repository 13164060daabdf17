#pragma once

// Layer-internal: what stands behind a control in the toolkit. Only the
// layer's sources, and tests that look at the toolkit's side, include this.

#include "forms/TControl.h"
#include "types/TColor.h"

#include <QAccessible>
#include <QColor>
#include <QRect>
#include <QWidget>

#include <vector>

namespace forms::detail {

// Who owns the widget: each kind of control that shows itself as a widget
// (every TWinControl, and TLabel) makes it in its own constructor and hands
// it to AttachWidget; TControl's destructor deletes it. Nothing else does: a
// container first detaches the children it does not own, before its own
// widget goes. So from the end of the control's constructor to the start of
// its destructor the widget is there, and the layer never tests it for null.
// A graphic control (TGraphicControl) has none: its parent paints it, and
// WidgetOf is never asked of it.
struct ToolkitWidget {
    explicit ToolkitWidget(QWidget* w)
        : widget(w)
    {
    }
    QWidget* const widget;

    static QWidget& Of(const TControl& control) { return *control.widget_->widget; }
};

// The toolkit widget behind `control`, as the class W the control made it.
template <class W = QWidget>
W& WidgetOf(const TControl& control)
{
    return static_cast<W&>(ToolkitWidget::Of(control));
}

struct TabChain {
    std::vector<QWidget*> widgets;
};

// Makes screen readers see every object of class T as `Make` (a lambda
// without captures, from T* to a new interface) presents it. Call it from
// the constructor of the control that makes such objects; it takes effect
// once per class.
template <class T, class Make>
void GiveAccessibleView(Make)
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* found = dynamic_cast<T*>(object))
                return Make{}(found);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

// The control's rectangle in its parent, within what the toolkit's
// rectangles can hold: positions are stored exactly, but the toolkit's
// rectangles overflow near the ends of int, and anything that far out is
// invisible either way.
QRect ToolkitBounds(const TControl& control);

// The toolkit colour for a stored colour; system colours come from the
// application's palette, which follows the desktop's colour scheme.
QColor ToQColor(TColor color);

} // namespace forms::detail
