#include "forms/TButton.h"

#include "forms/detail/ButtonWidget.h"
#include "forms/detail/Guard.h"

#include <cctype>

namespace forms::detail {

ButtonWidget::ButtonWidget(TButton& button) : button_(button)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Guard(&button_, [this] { button_.Click(); }); });
}

bool ButtonWidget::event(QEvent* event)
{
    // The access key presses at once; the toolkit would first show the
    // button pressed for a moment and click only then.
    if (event->type() == QEvent::Shortcut && isEnabled()) {
        click();
        return true;
    }
    return QPushButton::event(event);
}

void ButtonWidget::keyPressEvent(QKeyEvent* event)
{
    // Outside dialogs the toolkit's buttons ignore Enter; these press on it.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace forms::detail

namespace {

// The access key of a caption: the character after a single '&', upper-cased.
char AcceleratorOf(const std::string& caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&')
            continue;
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
    AttachNative(std::make_unique<forms::detail::Native>(new forms::detail::ButtonWidget(*this)));
    SetTabStop(true);
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

bool TButton::PressAccelerator(char key)
{
    QWidget* widget = Native().widget;
    if (key == '\0' || AcceleratorOf(Caption()) != key || !widget || !widget->isEnabled())
        return false;
    static_cast<forms::detail::ButtonWidget*>(widget)->click();
    return true;
}

void TButton::CaptionChanged()
{
    if (QWidget* widget = Native().widget)
        static_cast<forms::detail::ButtonWidget*>(widget)->setText(QString::fromStdString(Caption()));
}
