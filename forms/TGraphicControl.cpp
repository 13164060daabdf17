#include "forms/TGraphicControl.h"

#include "forms/TWinControl.h"
#include "forms/detail/GraphicChildren.h"
#include "forms/detail/ToolkitWidget.h"

#include <QWidget>

using forms::detail::GraphicAnchor;
using forms::detail::GraphicChildren;
using forms::detail::ToolkitBounds;
using forms::detail::WidgetOf;

namespace {

void RepaintOn(const TWinControl* parent, const QRegion& region)
{
    if (parent && !region.isEmpty())
        WidgetOf(*parent).update(region);
}

} // namespace

TGraphicControl::TGraphicControl(TComponent* AOwner)
    : TControl(AOwner)
    , anchor_(std::make_unique<GraphicAnchor>(*this))
{
    GraphicChildren::GiveAccessibleViews();
}

TGraphicControl::~TGraphicControl()
{
    // Where the control stood, its parent shows through again.
    if (Visible())
        RepaintOn(Parent(), anchor_->shown);
}

void TGraphicControl::Invalidate()
{
    if (Visible())
        RepaintOn(Parent(), ToolkitBounds(*this));
}

void TGraphicControl::ApplyBounds()
{
    // Only the place the control leaves and the place it takes: two
    // rectangles, not the one that spans both.
    const QRect now = ToolkitBounds(*this);
    if (Visible())
        RepaintOn(Parent(), QRegion(anchor_->shown) + QRegion(now));
    anchor_->shown = now;
}

bool TGraphicControl::Showing() const
{
    return Parent() && Visible() && WidgetOf(*Parent()).isVisible();
}

void TGraphicControl::ApplyParent(TWinControl* OldParent)
{
    if (Visible())
        RepaintOn(OldParent, anchor_->shown);
    ApplyBounds();
}

void TGraphicControl::ApplyVisible()
{
    RepaintOn(Parent(), QRegion(anchor_->shown) + QRegion(ToolkitBounds(*this)));
}

void TGraphicControl::NameChanged()
{
    // For a look from outside (a debugger, a benchmark's probe), the object
    // that stands for the control carries its name.
    anchor_->setObjectName(QString::fromStdString(Name()));
}

void TGraphicControl::PostBoundsFlush()
{
    // The anchor goes with the control, and a call queued on it with it.
    const auto flush = [this] { FlushBounds(); };
    QMetaObject::invokeMethod(anchor_.get(), flush, Qt::QueuedConnection);
}
