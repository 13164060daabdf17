#pragma once

#include "forms/TWinControl.h"

/// A push button. Mouse, Space, Enter while it has the focus, and its access
/// key (the letter after '&' in the caption, with or without Alt) press it.
/// Escape presses nothing.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    /// What pressing the button does: fires OnClick.
    virtual void Click();

    TNotifyEvent OnClick;

protected:
    void CaptionChanged() override;

private:
    bool PressAccelerator(char key) override;
};
