#pragma once

#include "forms/TControl.h"

#include <vector>

class TForm;
namespace forms::detail {
struct TabChain;
struct GraphicChildren;
}

/// A control that can take the focus and hold other controls.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    /// The place among its siblings in the order that Tab follows.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int Value) { tabOrder_ = Value; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool Value);

protected:
    explicit TWinControl(TComponent* AOwner);

    /// Sets the toolkit's focus rule from TabStop.
    virtual void ApplyTabStop();
    // The system colours have changed: a control that holds one of its own
    // in the toolkit takes it anew, and passes the news on to its children.
    virtual void ApplySystemColours();

private:
    /// Appends the focusable toolkit objects of this control and its
    /// children, in tab order.
    virtual void AppendTabChain(forms::detail::TabChain& chain) const;
    /// Presses the control whose access key is `key` (an upper-case letter
    /// or digit); true when one was pressed.
    virtual bool PressAccelerator(char key);

    std::vector<TControl*> controls_;
    int tabOrder_ = 0;
    bool tabStop_ = false;

    friend class TControl;
    friend class TForm;
    friend struct forms::detail::GraphicChildren;
};
