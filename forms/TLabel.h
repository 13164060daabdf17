#pragma once

#include "forms/PassKey.h"
#include "forms/TControl.h"

namespace forms::detail {
class LabelWidget;
}

/// A line of text in its parent's font. The label takes the size of its
/// text after every caption change, growing to the right.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    // The toolkit changed the label's font.
    void FontChanged(forms::detail::PassKey<forms::detail::LabelWidget>) { AdjustBounds(); }

protected:
    void CaptionChanged() override;
    void ParentChanged() override;

private:
    /// Fits the label to its text.
    void AdjustBounds();
};
