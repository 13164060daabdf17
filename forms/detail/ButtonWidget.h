#pragma once

// Layer-internal: the toolkit button behind TButton and TBitBtn.

#include "forms/detail/ToolkitWidget.h"

#include <QKeyEvent>
#include <QPushButton>

class TButton;

namespace forms::detail {

class ButtonWidget : public QPushButton {
public:
    explicit ButtonWidget(TButton& button);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TButton& button_;
};

} // namespace forms::detail
