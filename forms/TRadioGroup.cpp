#include "forms/TRadioGroup.h"

#include "forms/detail/Dispatch.h"
#include "forms/detail/GraphicChildren.h"
#include "forms/detail/ToolkitWidget.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QRadioButton>

#include <vector>

namespace forms::detail {

class RadioItem : public QRadioButton {
public:
    RadioItem(TRadioGroup& group, int index, const QString& text, QWidget* parent)
        : QRadioButton(text, parent)
        , group_(group)
        , index_(index)
    {
        connect(this, &QRadioButton::clicked, this, [this] { group_.ItemChosen({}, index_); });
    }

protected:
    // The item is a button as wide as its column: a click anywhere in its
    // cell chooses it, not only one on the indicator or the caption.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Left:
            group_.MoveSelection({}, -1);
            return;
        case Qt::Key_Down:
        case Qt::Key_Right:
            group_.MoveSelection({}, +1);
            return;
        default:
            QRadioButton::keyPressEvent(event);
        }
    }

private:
    TRadioGroup& group_;
    int index_;
};

class GroupWidget : public QGroupBox {
public:
    explicit GroupWidget(TRadioGroup& group)
        : group_(group)
    {
    }

    std::vector<RadioItem*> items;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QGroupBox::paintEvent(event);
        GraphicChildren::Paint(group_, *this, event->region());
    }

    // The items stand below the caption, whose height follows the font.
    void changeEvent(QEvent* event) override
    {
        QGroupBox::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            group_.FontChanged({});
    }

private:
    TRadioGroup& group_;
};

GroupWidget& GroupOf(const TRadioGroup& group)
{
    return WidgetOf<GroupWidget>(group);
}

} // namespace forms::detail

using forms::detail::GroupOf;

TRadioGroup::TRadioGroup(TComponent* AOwner)
    : TWinControl(AOwner)
    , items_(std::make_unique<TStrings>())
{
    AttachWidget(std::make_unique<forms::detail::ToolkitWidget>(new forms::detail::GroupWidget(*this)));
    items_->OnChange = [this](TObject*) { RebuildItems(); };
    ApplyTabStop();
}

TRadioGroup::~TRadioGroup() = default;

void TRadioGroup::SetItemIndex(int Value)
{
    if (Value < -1 || Value >= items_->Count())
        Value = -1;
    if (Value == itemIndex_)
        return;
    itemIndex_ = Value;
    UpdateItems();
}

void TRadioGroup::ItemChosen(forms::detail::PassKey<forms::detail::RadioItem>, int Index)
{
    Choose(Index);
}

void TRadioGroup::Choose(int Index)
{
    if (Index == itemIndex_)
        return;
    itemIndex_ = Index;
    UpdateItems();
    forms::detail::Fire(OnClick, this);
}

void TRadioGroup::MoveSelection(forms::detail::PassKey<forms::detail::RadioItem>, int Delta)
{
    auto& items = GroupOf(*this).items;
    const int count = static_cast<int>(items.size());
    if (count == 0)
        return;
    const int from = itemIndex_ < 0 ? 0 : itemIndex_;
    const int to = ((from + Delta) % count + count) % count;
    items[static_cast<std::size_t>(to)]->setFocus(Qt::OtherFocusReason);
    Choose(to);
}

void TRadioGroup::RebuildItems()
{
    auto& group = GroupOf(*this);
    for (auto* item : group.items)
        delete item;
    group.items.clear();
    for (int i = 0; i < items_->Count(); ++i) {
        auto* item = new forms::detail::RadioItem(*this, i, QString::fromStdString(items_->Strings(i)), &group);
        item->setObjectName(QStringLiteral("item%1").arg(i));
        item->show();
        group.items.push_back(item);
    }
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    ArrangeItems();
    UpdateItems();
}

void TRadioGroup::ArrangeItems()
{
    auto& items = GroupOf(*this).items;
    if (items.empty())
        return;
    // One column inside the frame: a top margin of one line of the group's
    // text (its character height, as the font's pixel size measures it) plus
    // one, 8 pixels in from the left, and the rest of the height shared out
    // evenly, leaving room for the bottom frame.
    const QFont font = GroupOf(*this).font();
    const int textHeight = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    const int topMargin = textHeight + 1;
    const int count = static_cast<int>(items.size());
    const int itemWidth = Width() - 10;
    const int itemHeight = (Height() - topMargin - 4) / count;
    for (int i = 0; i < count; ++i)
        items[static_cast<std::size_t>(i)]->setGeometry(8, topMargin + i * itemHeight, itemWidth, itemHeight);
}

void TRadioGroup::UpdateItems()
{
    auto& items = GroupOf(*this).items;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        auto* item = items[static_cast<std::size_t>(i)];
        // With no item selected the first one stands in as the tab stop.
        const bool tabStop = i == (itemIndex_ < 0 ? 0 : itemIndex_);
        item->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        // An exclusive item refuses to be unchecked, so exclusivity is lifted
        // while the selection is rewritten.
        item->setAutoExclusive(false);
        item->setChecked(i == itemIndex_);
        item->setAutoExclusive(true);
    }
}

void TRadioGroup::AppendTabChain(forms::detail::TabChain& chain) const
{
    for (auto* item : GroupOf(*this).items)
        chain.widgets.push_back(item);
}

void TRadioGroup::CaptionChanged()
{
    GroupOf(*this).setTitle(QString::fromStdString(Caption()));
}

void TRadioGroup::ApplyTabStop()
{
    // The group itself never has the focus; its items do.
    GroupOf(*this).setFocusPolicy(Qt::NoFocus);
}

void TRadioGroup::ApplyBounds()
{
    TWinControl::ApplyBounds();
    ArrangeItems();
}
