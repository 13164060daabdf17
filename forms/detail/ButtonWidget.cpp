#include "forms/detail/ButtonWidget.h"

#include "forms/TButton.h"
#include "forms/detail/Dispatch.h"

namespace forms::detail {

ButtonWidget::ButtonWidget(TButton& button)
    : button_(button)
{
    setAutoDefault(false);
    setDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Guard([this] { button_.Click(); }); });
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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace forms::detail
