#pragma once

#include "forms/TControl.h"

namespace forms::detail {
class LabelWidget;
}

/// A line of text in its parent's font. The label takes the size of its
/// text after every caption change, growing to the right.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

protected:
    void CaptionChanged() override;
    void ParentChanged() override;

private:
    /// Fits the label to its text.
    void AdjustBounds();

    friend class forms::detail::LabelWidget;
};
