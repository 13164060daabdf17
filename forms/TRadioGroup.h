#pragma once

#include "forms/PassKey.h"
#include "forms/TStrings.h"
#include "forms/TWinControl.h"

#include <memory>

namespace forms::detail {
class RadioItem;
class GroupWidget;
}

/// A framed group of radio items, one per entry of Items, in one column, with
/// the caption in the frame's top edge. Each item takes clicks over its whole
/// cell. Only the selected item is a tab stop; the arrow keys move the
/// selection. OnClick fires when the user makes a different item the
/// selected one, after ItemIndex has changed.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* AOwner);
    ~TRadioGroup() override;

    TStrings* Items() const { return items_.get(); }
    /// The selected item, or -1 for none. Setting it fires nothing.
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int Value);

    TNotifyEvent OnClick;

    // The user chose item Index.
    void ItemChosen(forms::detail::PassKey<forms::detail::RadioItem>, int Index);
    // An arrow key moved the selection by Delta items.
    void MoveSelection(forms::detail::PassKey<forms::detail::RadioItem>, int Delta);
    // The toolkit changed the group's font, and with it the caption's height.
    void FontChanged(forms::detail::PassKey<forms::detail::GroupWidget>) { ArrangeItems(); }

protected:
    void CaptionChanged() override;
    void ApplyTabStop() override;
    void ApplyBounds() override;

private:
    void AppendTabChain(forms::detail::TabChain& chain) const override;
    // Selects item Index, firing OnClick when it is a new selection.
    void Choose(int Index);

    void RebuildItems();
    void ArrangeItems();
    void UpdateItems();

    std::unique_ptr<TStrings> items_;
    int itemIndex_ = -1;
};
