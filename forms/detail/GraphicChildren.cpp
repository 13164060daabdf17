/*
 * Draws a container's widgetless children and describes them to screen readers, both by walking
 * the parent's `controls_` list and placing each child with ToolkitBounds. The container's view
 * numbers its widget children first and the anchors after them. For an anchor it asks the toolkit
 * for a view, which GiveAccessibleViews arranges to be a GraphicAccessible. These views hold
 * references and read the control afresh on each call, so a move or a change of parent needs no
 * update here.
 */
#include "forms/detail/GraphicChildren.h"

#include "forms/detail/ToolkitWidget.h"

#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <optional>

namespace forms::detail {
namespace {

// Serves as the filter on `controls_`: a control of another kind, or null, gives null and is
// skipped by the callers.
const TGraphicControl* AsGraphic(const TControl* control)
{
    return dynamic_cast<const TGraphicControl*>(control);
}

// What a screen reader sees of a graphic control: a picture, named by its
// accessible name, where the control stands; it never takes the focus.
class GraphicAccessible : public QAccessibleInterface {
public:
    explicit GraphicAccessible(GraphicAnchor& anchor)
        : anchor_(anchor)
    {
    }

    bool isValid() const override { return true; }
    QObject* object() const override { return &anchor_; }
    QWindow* window() const override
    {
        const QWidget* parent = ParentWidget();
        return parent ? parent->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        QWidget* parent = ParentWidget();
        return parent ? QAccessible::queryAccessibleInterface(parent) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QString::fromStdString(anchor_.control.AccessibleName()) : QString();
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const QWidget* parent = ParentWidget();
        if (!parent)
            return {};
        // Bounds are relative to the parent while screen readers expect screen coordinates: a
        // child at (10, 20) in a parent whose corner is at (300, 200) is reported at (310, 220),
        // its size unchanged.
        const QRect bounds = ToolkitBounds(anchor_.control);
        return QRect(parent->mapToGlobal(bounds.topLeft()), bounds.size());
    }
    QAccessible::Role role() const override { return QAccessible::Graphic; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        const QWidget* parent = ParentWidget();
        state.invisible = !anchor_.control.Visible() || !parent || !parent->isVisible();
        // The test of `invisible` must come first: it is true when there is no parent, which keeps
        // the null pointer from being dereferenced.
        state.offscreen = state.invisible || !parent->rect().intersects(ToolkitBounds(anchor_.control));
        return state;
    }

private:
    // Null while the control has no parent; callers then answer with null, an empty rectangle or
    // an invisible state.
    QWidget* ParentWidget() const
    {
        const TWinControl* parent = anchor_.control.Parent();
        return parent ? &WidgetOf(*parent) : nullptr;
    }

    GraphicAnchor& anchor_;
};

// A container as a screen reader sees it: its widget children, then its
// graphic children in creation order.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, const TWinControl& container, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
        , container_(container)
    {
    }

    int childCount() const override
    {
        return QAccessibleWidget::childCount() + static_cast<int>(GraphicChildren::Anchors(container_).size());
    }

    QAccessibleInterface* child(int index) const override
    {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets)
            return QAccessibleWidget::child(index);
        const auto anchors = GraphicChildren::Anchors(container_);
        // With 3 widget children and 2 graphic ones, index 4 becomes 1, the second anchor, and
        // index 5 becomes 2, which is past the end and gives null.
        const auto at = static_cast<std::size_t>(index - widgets);
        return at < anchors.size() ? QAccessible::queryAccessibleInterface(anchors[at]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // A null `child` must leave here, since the search below dereferences it.
        if (const int index = QAccessibleWidget::indexOfChild(child); index >= 0 || !child)
            return index;
        const auto anchors = GraphicChildren::Anchors(container_);
        // A graphic view's object() is its anchor, so comparing pointers finds it; the result is
        // the index that child() would take for it.
        const auto found = std::find(anchors.begin(), anchors.end(), child->object());
        return found == anchors.end() ? -1
                                      : QAccessibleWidget::childCount() + static_cast<int>(found - anchors.begin());
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        if (QAccessibleInterface* found = QAccessibleWidget::childAt(x, y))
            return found;
        // The last painted is on top.
        const auto anchors = GraphicChildren::Anchors(container_);
        for (auto it = anchors.rbegin(); it != anchors.rend(); ++it) {
            QAccessibleInterface* graphic = QAccessible::queryAccessibleInterface(*it);
            if (graphic && graphic->rect().contains(x, y))
                return graphic;
        }
        return nullptr;
    }

private:
    const TWinControl& container_;
};

} // namespace

void GraphicChildren::Paint(const TWinControl& parent, QWidget& widget, const QRegion& dirty)
{
    // Created at the first child that needs drawing, so an event that touches none opens no
    // painter. A widget takes one painter at a time, so the caller's own must have ended.
    std::optional<QPainter> painter;
    for (const TControl* control : parent.controls_) {
        const TGraphicControl* graphic = AsGraphic(control);
        if (!graphic || !graphic->Visible())
            continue;
        const QRect bounds = ToolkitBounds(*graphic);
        const QRect shown = bounds & widget.rect();
        if (shown.isEmpty() || !dirty.intersects(shown))
            continue;
        if (!painter)
            painter.emplace(&widget);
        painter->save();
        // The clip is in the widget's coordinates, so it has to be set before the origin moves.
        painter->setClipRect(shown);
        // Moves by `bounds`, not `shown`: a control at x -10, 30 wide, shows 20 pixels from x 0,
        // and its own origin must stay at -10 for the right part to appear.
        painter->translate(bounds.topLeft());
        Canvas canvas{*painter};
        graphic->Paint(canvas);
        painter->restore();
    }
}

// Hidden controls are included, unlike in Paint, so hiding one does not shift the indexes of the
// others. The pointers are borrowed from the controls and must not outlive them.
std::vector<GraphicAnchor*> GraphicChildren::Anchors(const TWinControl& parent)
{
    std::vector<GraphicAnchor*> anchors;
    for (const TControl* control : parent.controls_)
        if (const TGraphicControl* graphic = AsGraphic(control))
            anchors.push_back(graphic->anchor_.get());
    return anchors;
}

// Lets the template in the header create a class that is private to this source. The view keeps a
// reference to `container`, which must outlive it.
QAccessibleInterface* NewContainerAccessible(QWidget* widget, const TWinControl& container, QAccessible::Role role)
{
    return new ContainerAccessible(widget, container, role);
}

void GraphicChildren::GiveAccessibleViews()
{
    GiveAccessibleView<GraphicAnchor>([](GraphicAnchor* anchor) { return new GraphicAccessible(*anchor); });
}

} // namespace forms::detail
