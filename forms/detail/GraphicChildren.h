#pragma once

// Layer-internal: a container's side of its graphic children, which have no
// widget of their own: it paints them after its own face, and shows them to
// screen readers as children of its own.

#include "forms/TGraphicControl.h"
#include "forms/TWinControl.h"
#include "forms/detail/ToolkitWidget.h"

#include <QAccessible>
#include <QObject>
#include <QPainter>
#include <QRegion>

namespace forms::detail {

// What a graphic control draws on: the container's painter, moved to the
// control's top-left corner and clipped to its bounds.
struct Canvas {
    QPainter& painter;
};

// The toolkit object that stands for a graphic control: calls queued on it
// go with the control, and screen readers' view of the control hangs on it.
class GraphicAnchor : public QObject {
public:
    explicit GraphicAnchor(TGraphicControl& control)
        : control(control)
    {
    }
    TGraphicControl& control;
    // Where the control was last shown, to repaint when it moves.
    QRect shown;
};

struct GraphicChildren {
    // Paints the graphic children of `parent` that meet `dirty` on
    // `widget`, the parent's own. Call it last in the widget's paintEvent.
    static void Paint(const TWinControl& parent, QWidget& widget, const QRegion& dirty);
    // The anchors of the graphic children of `parent`, in creation order.
    static std::vector<GraphicAnchor*> Anchors(const TWinControl& parent);
    // Makes screen readers see graphic controls through their anchors.
    static void GiveAccessibleViews();
};

// Makes screen readers see every widget of class W in `role`, with the
// graphic children of its control after its widget children. W tells its
// control by Container(). Call it from the control's constructor; it takes
// effect once per class.
template <class W, QAccessible::Role role>
void GiveContainerAccessibleRole();

// The factory behind GiveContainerAccessibleRole.
QAccessibleInterface* NewContainerAccessible(QWidget* widget, const TWinControl& container, QAccessible::Role role);

template <class W, QAccessible::Role role>
void GiveContainerAccessibleRole()
{
    GiveAccessibleView<W>([](W* widget) { return NewContainerAccessible(widget, widget->Container(), role); });
}

} // namespace forms::detail
