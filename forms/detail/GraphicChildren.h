#pragma once

// Layer-internal: a container's side of its graphic children, which have no
// widget of their own: it paints them after its own face, and shows them to
// screen readers as children of its own.

#include "forms/TGraphicControl.h"
#include "forms/TWinControl.h"

#include <QAccessible>
#include <QObject>
#include <QPainter>
#include <QRegion>

namespace forms::detail {

/// What a graphic control draws on: the container's painter, moved to the
/// control's top-left corner and clipped to its bounds.
struct Canvas {
    QPainter& painter;
};

/// The toolkit object that stands for a graphic control: calls queued on it
/// go with the control, and screen readers' view of the control hangs on it.
class GraphicAnchor : public QObject {
public:
    explicit GraphicAnchor(TGraphicControl& control) : control(control) {}
    TGraphicControl& control;
};

struct GraphicChildren {
    /// Paints the graphic children of `parent` that meet `dirty` on
    /// `widget`, the parent's own. Call it last in the widget's paintEvent.
    static void Paint(const TWinControl& parent, QWidget& widget, const QRegion& dirty);
    /// The anchors of the graphic children of `parent`, in creation order.
    static std::vector<GraphicAnchor*> Anchors(const TWinControl& parent);
    /// The rectangle of `control` in its parent's coordinates, within what
    /// the toolkit's rectangles can hold.
    static QRect Bounds(const TControl& control);
};

/// Makes screen readers see every widget of class W in `role`, with the
/// graphic children of its control after its widget children. W tells its
/// control by Container(). Call it from the control's constructor; it takes
/// effect once per class.
template <class W, QAccessible::Role role>
void GiveContainerAccessibleRole();

/// What a screen reader sees of the graphic control behind `anchor`.
QAccessibleInterface* NewGraphicAccessible(GraphicAnchor& anchor);

/// The factory behind GiveContainerAccessibleRole.
QAccessibleInterface* NewContainerAccessible(QWidget* widget, const TWinControl& container, QAccessible::Role role);

template <class W, QAccessible::Role role>
void GiveContainerAccessibleRole()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* widget = dynamic_cast<W*>(object))
                return NewContainerAccessible(widget, widget->Container(), role);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

} // namespace forms::detail
