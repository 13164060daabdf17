#pragma once

#include "forms/PassKey.h"
#include "forms/TFont.h"
#include "forms/TWinControl.h"

#include <functional>
#include <memory>

class TApplication;
namespace forms::detail {
class FormWidget;
}

/// A top-level window. Its stored layout is read once the constructor has
/// finished, and OnCreate fires after that.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);

    /// A form class passes its stored layout here: a function that creates
    /// the components and gives them their stored values.
    template <class F>
    TForm(TComponent* AOwner, void (*StoredLayout)(F&))
        : TForm(AOwner)
    {
        layout_ = [StoredLayout](TForm& form) { StoredLayout(static_cast<F&>(form)); };
    }

    ~TForm() override;

    int ClientWidth() const { return clientWidth_; }
    void SetClientWidth(int Value);
    int ClientHeight() const { return clientHeight_; }
    void SetClientHeight(int Value);

    TColor Color() const { return color_; }
    void SetColor(TColor Value);
    TFont* Font() const { return font_.get(); }

    void Show();
    /// Closes the window as its close box does; closing the main form ends
    /// the program.
    void Close();

    TNotifyEvent OnCreate;

    // Reads the stored layout, then fires OnCreate (an error there is
    // reported and creation goes on). CreateForm calls it.
    void AfterConstruction(forms::detail::PassKey<TApplication>);
    // The desktop's colour scheme has changed.
    void SystemColoursChanged(forms::detail::PassKey<TApplication>) { ApplySystemColours(); }
    // The window has closed.
    void Closed(forms::detail::PassKey<forms::detail::FormWidget>);
    // Presses the button whose access key is `key`; true when one was.
    bool PressAccessKey(forms::detail::PassKey<forms::detail::FormWidget>, char key) { return PressAccelerator(key); }

protected:
    void CaptionChanged() override;
    void ApplyBounds() override;
    void ApplySystemColours() override;

private:
    void ApplyFont();
    void ApplyColours();
    void UpdateTabOrder();

    std::function<void(TForm&)> layout_;
    std::unique_ptr<TFont> font_;
    TColor color_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
};
