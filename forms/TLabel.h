#pragma once

#include "forms/TControl.h"

/// A line of text in its parent's font. With AutoSize, the label takes the
/// size of its text after every caption change, growing to the right.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* AOwner);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool Value);

    /// Layer-internal: fits the label to its text.
    void AdjustBounds();

protected:
    void CaptionChanged() override;
    void ParentChanged() override;

private:
    bool autoSize_ = true;
};
