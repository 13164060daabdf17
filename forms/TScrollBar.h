#pragma once

#include "forms/PassKey.h"
#include "forms/TWinControl.h"

namespace forms::detail {
class ScrollWidget;
}

/// A horizontal scroll bar over Min..Max (0..100). The arrows and a notch of
/// the mouse wheel step by SmallChange (1), clicks beside the thumb by
/// LargeChange. With the focus, Left and Up lower the position by
/// SmallChange, Right and Down raise it, Page Up and Page Down move by
/// LargeChange, Home and End go to the ends. OnChange fires once for every
/// new position, whatever set it, after Position has taken it.
class TScrollBar : public TWinControl {
public:
    explicit TScrollBar(TComponent* AOwner);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }
    void SetPosition(int Value);
    int SmallChange() const { return smallChange_; }
    int LargeChange() const { return largeChange_; }
    void SetLargeChange(int Value);
    /// The part of the range one page shows; the position goes up to
    /// Max - PageSize + 1, so with 0 it reaches Max.
    int PageSize() const { return pageSize_; }
    void SetPageSize(int Value);

    TNotifyEvent OnChange;

    // The toolkit moved the thumb to Value.
    void PositionChanged(forms::detail::PassKey<forms::detail::ScrollWidget>, int Value);

private:
    void ApplyRange();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int smallChange_ = 1;
    int largeChange_ = 1;
    int pageSize_ = 0;
};
