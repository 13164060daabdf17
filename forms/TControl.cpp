#include "forms/TControl.h"

#include "forms/TWinControl.h"
#include "forms/detail/Dispatch.h"
#include "forms/detail/ToolkitWidget.h"

#include <QString>

#include <algorithm>

using forms::detail::HandlerScope;
using forms::detail::WidgetOf;

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TControl::~TControl()
{
    // The derived classes of this control are destroyed by now, so the
    // toolkit must not be given a chance to call back into them: the widget
    // is deleted as it is, not first taken off its parent (which would send
    // it events).
    HandlerScope::Forget(*this);
    if (parent_)
        std::erase(parent_->controls_, this);
    parent_ = nullptr;
    if (widget_)
        delete widget_->widget;
}

void TControl::AttachWidget(std::unique_ptr<forms::detail::ToolkitWidget> widget)
{
    widget_ = std::move(widget);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_)
        return;
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    RequestBounds();
}

void TControl::RequestBounds()
{
    if (!Showing()) {
        ApplyBounds();
        return;
    }
    // A handler often writes Left and then Top. Moving the widget once, after
    // the handler has returned, repaints only the area the control left and
    // the area it entered, not a third one in between.
    if (boundsPending_)
        return;
    boundsPending_ = true;
    // Inside a handler the move waits only for the handler to return, in the
    // same event: a posted event would cost the loop a round of its own.
    if (HandlerScope::Active()) {
        HandlerScope::DeferBounds(*this);
        return;
    }
    PostBoundsFlush();
}

bool TControl::Showing() const
{
    return WidgetOf(*this).isVisible();
}

void TControl::PostBoundsFlush()
{
    // The widget goes with the control, and a call queued on it with it.
    const auto flush = [this] { FlushBounds(); };
    QMetaObject::invokeMethod(&WidgetOf(*this), flush, Qt::QueuedConnection);
}

void TControl::FlushBounds()
{
    if (!boundsPending_)
        return;
    boundsPending_ = false;
    ApplyBounds();
}

void TControl::ApplyBounds()
{
    WidgetOf(*this).setGeometry(forms::detail::ToolkitBounds(*this));
}

void TControl::SetParent(TWinControl* AParent)
{
    if (AParent == parent_)
        return;
    TWinControl* const oldParent = parent_;
    if (parent_)
        std::erase(parent_->controls_, this);
    parent_ = AParent;
    if (parent_)
        parent_->controls_.push_back(this);
    ApplyParent(oldParent);
    ParentChanged();
}

void TControl::ApplyParent(TWinControl*)
{
    QWidget& widget = WidgetOf(*this);
    if (parent_) {
        widget.setParent(&WidgetOf(*parent_));
        ApplyBounds();
        widget.setVisible(visible_);
    } else {
        widget.hide();
        widget.setParent(nullptr);
    }
}

void TControl::SetVisible(bool Value)
{
    if (Value == visible_)
        return;
    visible_ = Value;
    ApplyVisible();
}

void TControl::ApplyVisible()
{
    if (parent_)
        WidgetOf(*this).setVisible(visible_);
}

void TControl::SetCaption(const std::string& Value)
{
    if (Value == caption_)
        return;
    caption_ = Value;
    CaptionChanged();
}

void TControl::SetAccessibleName(const std::string& Value)
{
    if (Value == accessibleName_)
        return;
    accessibleName_ = Value;
    ApplyAccessibleName();
}

void TControl::ApplyAccessibleName()
{
    WidgetOf(*this).setAccessibleName(QString::fromStdString(accessibleName_));
}

void TControl::NameChanged()
{
    WidgetOf(*this).setObjectName(QString::fromStdString(Name()));
}
