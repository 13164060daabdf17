#include "forms/TLabel.h"

#include "forms/detail/Native.h"

#include <QEvent>
#include <QLabel>

namespace forms::detail {
namespace {

class LabelWidget : public QLabel {
public:
    explicit LabelWidget(TLabel& label) : label_(label)
    {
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
            label_.AdjustBounds();
    }

private:
    TLabel& label_;
};

} // namespace
} // namespace forms::detail

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner)
{
    AttachNative(std::make_unique<forms::detail::Native>(new forms::detail::LabelWidget(*this)));
}

void TLabel::SetAutoSize(bool Value)
{
    if (Value == autoSize_)
        return;
    autoSize_ = Value;
    AdjustBounds();
}

void TLabel::CaptionChanged()
{
    // The toolkit's label tells screen readers of its new text itself.
    static_cast<QLabel*>(Native().widget.data())->setText(QString::fromStdString(Caption()));
    AdjustBounds();
}

void TLabel::ParentChanged()
{
    AdjustBounds();
}

void TLabel::AdjustBounds()
{
    QWidget* widget = Native().widget;
    if (!autoSize_ || !widget)
        return;
    // The toolkit's label never resizes itself outside a layout.
    const QFontMetrics metrics = widget->fontMetrics();
    SetBounds(Left(), Top(), metrics.horizontalAdvance(QString::fromStdString(Caption())), metrics.height());
}
