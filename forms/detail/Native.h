#pragma once

// Layer-internal: what stands behind a control in the toolkit. Only the
// layer's sources include this header.

#include "sim/TColor.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace forms::detail {

struct Native {
    explicit Native(QWidget* w) : widget(w) {}
    QPointer<QWidget> widget;
};

struct TabChain {
    std::vector<QWidget*> widgets;
};

/// Makes screen readers see every widget of class W in `role`. Call it from
/// the constructor of the control that makes such widgets; it takes effect
/// once per class.
template <class W, QAccessible::Role role>
void GiveAccessibleRole()
{
    static const bool installed = [] {
        QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
            if (auto* widget = dynamic_cast<W*>(object))
                return new QAccessibleWidget(widget, role);
            return nullptr;
        });
        return true;
    }();
    (void)installed;
}

/// The toolkit colour for a stored colour; system colours come from the
/// application's palette, which the style sets.
QColor ToQColor(TColor color);

} // namespace forms::detail
