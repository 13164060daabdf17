#pragma once

#include "forms/TControl.h"

#include <memory>

namespace forms::detail {
struct Canvas;
struct GraphicChildren;
class GraphicAnchor;
}

/// A control with no window of its own. Its parent paints it, in creation
/// order after its own face, clipped to the parent and to the control's
/// bounds; it never takes the focus or a key. A move repaints the old and
/// the new rectangle on the parent and nothing more.
class TGraphicControl : public TControl {
public:
    ~TGraphicControl() override;

protected:
    explicit TGraphicControl(TComponent* AOwner);

    /// Repaints the control's rectangle on its parent.
    void Invalidate();

    void ApplyBounds() override;
    bool Showing() const override;
    void ApplyParent(TWinControl* OldParent) override;
    void ApplyVisible() override;
    void ApplyAccessibleName() override { }
    void NameChanged() override;

private:
    /// Draws the control, its top-left corner at the canvas's origin.
    virtual void Paint(forms::detail::Canvas& Canvas) const = 0;
    void PostBoundsFlush() override;

    std::unique_ptr<forms::detail::GraphicAnchor> anchor_;

    friend struct forms::detail::GraphicChildren;
};
