#pragma once

#include "forms/TButton.h"

enum class TBitBtnKind { bkCustom, bkClose };

/// A button with a picture. Its Kind brings a stock caption and picture; a
/// close button closes the form it stands on instead of firing OnClick.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* AOwner);

    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind Value);

    void Click() override;

private:
    TBitBtnKind kind_ = TBitBtnKind::bkCustom;
};
