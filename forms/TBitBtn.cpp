#include "forms/TBitBtn.h"

#include "forms/TForm.h"
#include "forms/detail/ButtonWidget.h"

#include "forms/resources/close.xpm"

#include <QIcon>
#include <QPixmap>

namespace {

TForm* ParentForm(const TControl& control)
{
    for (TWinControl* parent = control.Parent(); parent; parent = parent->Parent())
        if (auto* form = dynamic_cast<TForm*>(parent))
            return form;
    return nullptr;
}

} // namespace

TBitBtn::TBitBtn(TComponent* AOwner)
    : TButton(AOwner)
{
}

void TBitBtn::SetKind(TBitBtnKind Value)
{
    if (Value == kind_)
        return;
    kind_ = Value;
    auto& widget = forms::detail::WidgetOf<forms::detail::ButtonWidget>(*this);
    if (kind_ == TBitBtnKind::bkClose) {
        // A caption stored before the kind would stay; the stock one fills in.
        if (Caption().empty())
            SetCaption("閉じる(&C)");
        // The toolkit derives the greyed picture for the disabled state.
        widget.setIcon(QIcon(QPixmap(close_xpm)));
        widget.setIconSize(QSize(18, 18));
    } else {
        widget.setIcon(QIcon());
    }
}

void TBitBtn::Click()
{
    if (kind_ == TBitBtnKind::bkClose) {
        if (TForm* form = ParentForm(*this)) {
            form->Close();
            return;
        }
    }
    TButton::Click();
}
