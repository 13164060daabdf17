#pragma once

// Layer-internal: what stands behind a control in the toolkit. Only the
// layer's sources include this header.

#include "sim/TColor.h"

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

/// The toolkit colour for a stored colour; system colours come from the
/// application's palette, which the style sets.
QColor ToQColor(TColor color);

} // namespace forms::detail
