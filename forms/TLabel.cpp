/*
 * Shows a caption through a toolkit label and keeps the control's bounds at the text's measured
 * size. Caption, parent and font changes all end in AdjustBounds, which measures with the widget's
 * current font.
 */
#include "forms/TLabel.h"

#include "forms/detail/ToolkitWidget.h"

#include <QEvent>
#include <QLabel>

namespace forms::detail {

class LabelWidget : public QLabel {
public:
    explicit LabelWidget(TLabel& label)
        : label_(label)
    {
        // Markup in a caption stays literal, so the characters drawn are the ones AdjustBounds
        // measures.
        setTextFormat(Qt::PlainText);
        setWordWrap(false);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setMargin(0);
        setIndent(0);
    }

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            label_.FontChanged({});
    }

private:
    TLabel& label_;
};

} // namespace forms::detail

using forms::detail::LabelWidget;
using forms::detail::WidgetOf;

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner)
{
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(new LabelWidget(*this)));
}

void TLabel::CaptionChanged()
{
    // The toolkit's label tells screen readers of its new text itself.
    WidgetOf<LabelWidget>(*this).setText(QString::fromStdString(Caption()));
    AdjustBounds();
}

void TLabel::ParentChanged()
{
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    // The toolkit's label never resizes itself outside a layout.
    const QFontMetrics metrics = WidgetOf(*this).fontMetrics();
    // The top-left corner stays put; an empty caption gives width 0 but keeps the font's height.
    SetBounds(Left(), Top(), metrics.horizontalAdvance(QString::fromStdString(Caption())), metrics.height());
}
