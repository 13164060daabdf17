#include "forms/TWinControl.h"

#include "forms/detail/ToolkitWidget.h"

#include <algorithm>

using forms::detail::WidgetOf;

TWinControl::TWinControl(TComponent* AOwner)
    : TControl(AOwner)
{
}

TWinControl::~TWinControl()
{
    // Owned controls go while the toolkit objects they live in still exist;
    // children owned elsewhere must not keep a parent that is going away.
    DestroyComponents();
    while (!controls_.empty())
        controls_.back()->SetParent(nullptr);
}

void TWinControl::SetTabStop(bool Value)
{
    if (Value == tabStop_)
        return;
    tabStop_ = Value;
    ApplyTabStop();
}

void TWinControl::ApplyTabStop()
{
    // A control that is no tab stop still takes the focus when clicked.
    WidgetOf(*this).setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
}

void TWinControl::ApplySystemColours()
{
    for (TControl* control : controls_)
        if (auto* child = dynamic_cast<TWinControl*>(control))
            child->ApplySystemColours();
}

void TWinControl::AppendTabChain(forms::detail::TabChain& chain) const
{
    if (QWidget& widget = WidgetOf(*this); widget.focusPolicy() != Qt::NoFocus)
        chain.widgets.push_back(&widget);

    std::vector<TWinControl*> children;
    for (TControl* control : controls_)
        if (auto* child = dynamic_cast<TWinControl*>(control))
            children.push_back(child);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->TabOrder() < b->TabOrder(); });
    for (const TWinControl* child : children)
        child->AppendTabChain(chain);
}

bool TWinControl::PressAccelerator(char key)
{
    for (TControl* control : controls_) {
        auto* child = dynamic_cast<TWinControl*>(control);
        if (child && child->Visible() && child->PressAccelerator(key))
            return true;
    }
    return false;
}
