#pragma once

#include "forms/PassKey.h"
#include "forms/TComponent.h"

#include <memory>
#include <string>

class TWinControl;
namespace forms::detail {
struct ToolkitWidget;
class HandlerScope;
}

/// A visible control: a rectangle inside its parent, in pixels relative to
/// the parent's client area. Positions are stored exactly as written, however
/// far outside the parent they lie.
class TControl : public TComponent {
public:
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int Value) { SetBounds(Value, top_, width_, height_); }
    void SetTop(int Value) { SetBounds(left_, Value, width_, height_); }
    void SetWidth(int Value) { SetBounds(left_, top_, Value, height_); }
    void SetHeight(int Value) { SetBounds(left_, top_, width_, Value); }
    virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* AParent);

    bool Visible() const { return visible_; }
    void SetVisible(bool Value);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& Value);

    /// The name a screen reader gives the control where its caption says
    /// nothing, or it has none. Empty means the toolkit's own choice.
    const std::string& AccessibleName() const { return accessibleName_; }
    void SetAccessibleName(const std::string& Value);

    // The outermost handler has ended: the bounds written during it reach
    // the toolkit now.
    void ApplyDeferredBounds(forms::detail::PassKey<forms::detail::HandlerScope>) { FlushBounds(); }

protected:
    explicit TControl(TComponent* AOwner);

    /// Each kind of control gives its toolkit object here, in its constructor.
    void AttachWidget(std::unique_ptr<forms::detail::ToolkitWidget> widget);

    virtual void CaptionChanged() { }
    virtual void ParentChanged() { }
    void NameChanged() override;

    /// Hands the stored bounds to the toolkit.
    virtual void ApplyBounds();
    /// Whether the control stands on screen now, so that a move shows.
    virtual bool Showing() const;
    /// The toolkit follows a new parent (the control is already in its list).
    virtual void ApplyParent(TWinControl* OldParent);
    /// The toolkit follows Visible.
    virtual void ApplyVisible();
    /// The toolkit follows AccessibleName.
    virtual void ApplyAccessibleName();

private:
    void RequestBounds();
    /// Applies the written bounds from the event loop, once.
    virtual void PostBoundsFlush();
    void FlushBounds();

    std::unique_ptr<forms::detail::ToolkitWidget> widget_;
    TWinControl* parent_ = nullptr;
    int left_ = 0;
    int top_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = true;
    bool boundsPending_ = false;
    std::string caption_;
    std::string accessibleName_;

    friend class TWinControl;
    friend class TGraphicControl;
    friend struct forms::detail::ToolkitWidget;
};
