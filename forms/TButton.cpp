/*
 * Ties a push button to its toolkit widget: the constructor attaches a ButtonWidget, later
 * captions are copied to it, and an access key is matched against the caption before the widget is
 * clicked.
 */
#include "forms/TButton.h"

#include "forms/detail/ButtonWidget.h"

#include <cctype>

using forms::detail::ButtonWidget;
using forms::detail::WidgetOf;

namespace {

// The access key of a caption: the character after a single '&', upper-cased,
// so that keys compare without regard to case.
char AcceleratorOf(const std::string& caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
        // A doubled '&' is no access key, so both are skipped: "A&&B(&C)" gives 'C'.
        if (caption[i + 1] == '&') {
            ++i;
            continue;
        }
        const auto c = static_cast<unsigned char>(caption[i + 1]);
        return std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '\0';
    }
    return '\0';
}

} // namespace

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner)
{
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(new ButtonWidget(*this)));
    SetTabStop(true);
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TButton::PressAccelerator(char key)
{
    ButtonWidget& widget = WidgetOf<ButtonWidget>(*this);
    // A caption without an access key also yields '\0', so a '\0' key must be refused before the
    // comparison or it would match.
    if (key == '\0' || AcceleratorOf(Caption()) != key || !widget.isEnabled())
        return false;
    widget.click();
    return true;
}

void TButton::CaptionChanged()
{
    WidgetOf<ButtonWidget>(*this).setText(QString::fromStdString(Caption()));
}
