#include "forms/TGraphicControl.h"

#include "forms/TWinControl.h"
#include "forms/detail/GraphicChildren.h"
#include "forms/detail/Native.h"

#include <QWidget>

using forms::detail::GraphicAnchor;
using forms::detail::GraphicChildren;
using forms::detail::WidgetOf;

namespace {

// A screen reader finds a graphic control through its anchor.
void GiveGraphicsAccessibleViews()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* anchor = dynamic_cast<GraphicAnchor*>(object))
                return forms::detail::NewGraphicAccessible(*anchor);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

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
    GiveGraphicsAccessibleViews();
}

TGraphicControl::~TGraphicControl()
{
    // Where the control stood, its parent shows through again.
    if (Visible())
        RepaintOn(Parent(), QRect(shownLeft_, shownTop_, shownWidth_, shownHeight_));
}

void TGraphicControl::Invalidate()
{
    if (Visible())
        RepaintOn(Parent(), GraphicChildren::Bounds(*this));
}

void TGraphicControl::ApplyBounds()
{
    // Only the place the control leaves and the place it takes: two
    // rectangles, not the one that spans both.
    const QRect shown(shownLeft_, shownTop_, shownWidth_, shownHeight_);
    const QRect now = GraphicChildren::Bounds(*this);
    if (Visible())
        RepaintOn(Parent(), QRegion(shown) + QRegion(now));
    shownLeft_ = now.left();
    shownTop_ = now.top();
    shownWidth_ = now.width();
    shownHeight_ = now.height();
}

bool TGraphicControl::Showing() const
{
    return Parent() && Visible() && WidgetOf(*Parent()).isVisible();
}

void TGraphicControl::ApplyParent(TWinControl* OldParent)
{
    if (Visible())
        RepaintOn(OldParent, QRect(shownLeft_, shownTop_, shownWidth_, shownHeight_));
    ApplyBounds();
}

void TGraphicControl::ApplyVisible()
{
    RepaintOn(Parent(), QRegion(QRect(shownLeft_, shownTop_, shownWidth_, shownHeight_))
                            + QRegion(GraphicChildren::Bounds(*this)));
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
    QMetaObject::invokeMethod(anchor_.get(), [this] { FlushBounds(); }, Qt::QueuedConnection);
}
