#include "forms/TForm.h"

#include "desktop/Desktop.h"

#include "forms/TApplication.h"
#include "forms/detail/Dispatch.h"
#include "forms/detail/GraphicChildren.h"
#include "forms/detail/ToolkitWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace forms::detail {

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm& form)
        : form_(form)
    {
        setAutoFillBackground(true);
    }

    const TWinControl& Container() const { return form_; }

protected:
    void paintEvent(QPaintEvent* event) override { GraphicChildren::Paint(form_, *this, event->region()); }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        Guard([this] { form_.Closed({}); });
    }

    // Keys that the focused control did not take end up here. A letter or
    // digit, with or without Alt, presses the button whose access key it is:
    // none of the controls takes text, so plain keys are free for this.
    // Access keys are compared without regard to case, so Shift (or Caps
    // Lock, which the toolkit reports as the same key) makes no difference;
    // Ctrl and the logo key make it a different key.
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers modifiers =
            event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier | Qt::AltModifier);
        const int key = event->key();
        const bool letterOrDigit = (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
        if (letterOrDigit && modifiers == Qt::NoModifier) {
            bool pressed = false;
            Guard([&] { pressed = form_.PressAccessKey({}, static_cast<char>(key)); });
            if (pressed)
                return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    TForm& form_;
};

} // namespace forms::detail

using forms::detail::WidgetOf;

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner)
    , font_(std::make_unique<TFont>())
    , color_(clBtnFace)
{
    // A screen reader sees the form as a window, named by its caption.
    forms::detail::GiveContainerAccessibleRole<forms::detail::FormWidget, QAccessible::Window>();
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(new forms::detail::FormWidget(*this)));
    font_->OnChange = [this](TObject*) { ApplyFont(); };
    SetVisible(false);
    ApplyFont();
    ApplyColours();
}

TForm::~TForm()
{
    if (Application)
        Application->FormDestroyed({}, *this);
}

void TForm::AfterConstruction(forms::detail::PassKey<TApplication>)
{
    if (layout_)
        layout_(*this);
    UpdateTabOrder();
    // Creation runs before the message loop, so its error is reported at once.
    if (OnCreate) {
        try {
            OnCreate(this);
        } catch (...) {
            if (Application)
                Application->HandleException(this);
        }
    }
}

void TForm::SetClientWidth(int Value)
{
    if (Value == clientWidth_)
        return;
    clientWidth_ = Value;
    ApplyBounds();
}

void TForm::SetClientHeight(int Value)
{
    if (Value == clientHeight_)
        return;
    clientHeight_ = Value;
    ApplyBounds();
}

void TForm::ApplyBounds()
{
    // The window manager places the window; only its client size is ours.
    WidgetOf(*this).resize(clientWidth_, clientHeight_);
}

void TForm::SetColor(TColor Value)
{
    if (Value == color_)
        return;
    color_ = Value;
    ApplyColours();
}

// The form's colour and its font's colour are the window's own roles; a
// system colour among them is looked up afresh whenever the scheme changes.
void TForm::ApplyColours()
{
    QWidget& widget = WidgetOf(*this);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, forms::detail::ToQColor(color_));
    palette.setColor(QPalette::WindowText, forms::detail::ToQColor(font_->Color()));
    widget.setPalette(palette);
}

void TForm::ApplySystemColours()
{
    ApplyColours();
    TWinControl::ApplySystemColours();
    // The graphic controls paint themselves from the system colours too.
    WidgetOf(*this).update();
}

void TForm::ApplyFont()
{
    QWidget& widget = WidgetOf(*this);
    // The stored name is handed over already substituted: a family that the
    // font database lacks would first send the toolkit through fontconfig's
    // whole fallback list before it tried the substitute.
    QFont font(QFont::substitute(QString::fromStdString(font_->Name())));
    // A negative height is the character height without internal leading,
    // which is what a pixel size measures.
    font.setPixelSize(std::max(1, std::abs(font_->Height())));
    font.setBold(font_->Style().Contains(TFontStyle::fsBold));
    font.setItalic(font_->Style().Contains(TFontStyle::fsItalic));
    font.setUnderline(font_->Style().Contains(TFontStyle::fsUnderline));
    font.setStrikeOut(font_->Style().Contains(TFontStyle::fsStrikeOut));
    widget.setFont(font);
    ApplyColours();
}

void TForm::CaptionChanged()
{
    WidgetOf(*this).setWindowTitle(QString::fromStdString(Caption()));
}

void TForm::UpdateTabOrder()
{
    forms::detail::TabChain chain;
    AppendTabChain(chain);
    for (std::size_t i = 1; i < chain.widgets.size(); ++i)
        QWidget::setTabOrder(chain.widgets[i - 1], chain.widgets[i]);
}

void TForm::Show()
{
    QWidget& widget = WidgetOf(*this);
    UpdateTabOrder();
    SetVisible(true);
    desktop::NameMinimised(widget, QString::fromStdString(Application ? Application->Title() : Caption()));
    widget.show();
    // With no control named as the active one, the focus starts on the first
    // tab stop in tab order.
    if (!widget.focusWidget()) {
        forms::detail::TabChain chain;
        AppendTabChain(chain);
        for (QWidget* candidate : chain.widgets)
            if (candidate->focusPolicy() & Qt::TabFocus) {
                candidate->setFocus(Qt::TabFocusReason);
                break;
            }
    }
}

void TForm::Close()
{
    WidgetOf(*this).close();
}

void TForm::Closed(forms::detail::PassKey<forms::detail::FormWidget>)
{
    SetVisible(false);
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}
