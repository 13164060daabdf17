/*
 * Checks a newly created form against its stored sizes, places, texts and starting values. Many of
 * these are read twice, from the form's controls and from the Qt widgets beneath them, so that a
 * value which reaches only one side is noticed. Most tests read the form without showing it; the
 * resizing test shows it first. The font style test at the end uses a bare window of its own.
 */
#include "FormFixture.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QStyle>

#include <string>
#include <vector>

namespace {

TEST_F(FormTest, WindowHasItsStoredSizeCaptionAndLook)
{
    EXPECT_EQ(Window()->size(), QSize(378, 446));
    EXPECT_EQ(Window()->windowTitle(), QStringLiteral("Form1"));
    EXPECT_EQ(QApplication::style()->name(), QStringLiteral("windows"));
    EXPECT_FALSE(Window()->isVisible()) << "creating the form must not show it";

    // Every text is drawn in one Japanese proportional gothic, 12 pixels high.
    const QFontInfo font(WidgetOf(form->Label1)->font());
    // QFontInfo tells which font was really matched, not which was asked for, so a machine without
    // this font fails here.
    EXPECT_EQ(font.family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(font.pixelSize(), 12);
    for (const TControl* control : std::vector<const TControl*>{form->Button1, form->BitBtn1, form->RadioGroup1})
        EXPECT_EQ(QFontInfo(WidgetOf(control)->font()).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(FormTest, ComponentsStandAtTheirStoredPlaces)
{
    struct Case {
        const char* name;
        const TControl* control;
        // Left, top, width and height, relative to the parent.
        QRect geometry;
        QString text;
    };
    const std::vector<Case> cases{
        {"Start", form->Button1, {40, 272, 129, 49}, "Start"},
        {"Close", form->BitBtn1, {40, 376, 129, 49}, "閉じる(&C)"},
        {"Stop", form->Button2, {40, 328, 129, 41}, "Stop"},
        {"Panel", form->Panel1, {32, 16, 337, 225}, ""},
        {"Ball", form->Shape2, {128, 32, 25, 25}, ""},
        {"Colours", form->RadioGroup1, {240, 272, 81, 153}, "Color"},
        {"Speed bar", form->ScrollBar1, {184, 248, 185, 17}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ball has no widget of its own: the panel paints it.
        if (c.control != form->Shape2) {
            // The widget's own rectangle; the control's four properties are compared separately
            // below.
            EXPECT_EQ(WidgetOf(c.control)->geometry(), c.geometry);
        }
        EXPECT_EQ(QRect(c.control->Left(), c.control->Top(), c.control->Width(), c.control->Height()), c.geometry);
        EXPECT_EQ(QString::fromStdString(c.control->Caption()), c.text);
    }
    // The ball's place therefore counts from the panel's corner, not from the window's.
    EXPECT_EQ(form->Shape2->Parent(), form->Panel1);
    // The search goes through all descendants, so a widget of that name inside the panel would be
    // found too.
    EXPECT_EQ(Window()->findChild<QWidget*>(QStringLiteral("Shape2")), nullptr);
    // The ampersand stays in the widget's text, where Qt takes it as the mark of the access key C.
    EXPECT_EQ(static_cast<QAbstractButton*>(WidgetOf(form->BitBtn1))->text(), QStringLiteral("閉じる(&C)"));
    EXPECT_EQ(static_cast<QAbstractButton*>(WidgetOf(form->BitBtn1))->iconSize(), QSize(18, 18));
    EXPECT_EQ(static_cast<QGroupBox*>(WidgetOf(form->RadioGroup1))->title(), QStringLiteral("Color"));
}

TEST_F(FormTest, ColourItemsStandInOneColumn)
{
    const std::vector<QString> captions{"Red", "Blue", "Green", "Yellow", "White", "Black", "Purple", "Lime"};
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto* item = qobject_cast<QAbstractButton*>(RadioItem(i));
        // The cast gives null for a missing item and for a widget that is no button; stop here, as
        // the next lines use the pointer.
        ASSERT_NE(item, nullptr);
        // Rows are 17 high and start at 13: item 0 is at 13, item 7 at 132, ending at 149 within
        // the group's height of 153.
        EXPECT_EQ(item->geometry(), QRect(8, 13 + 17 * i, 71, 17));
        EXPECT_EQ(item->text(), captions[static_cast<std::size_t>(i)]);
        EXPECT_EQ(item->isChecked(), i == 4);
    }
    // No ninth item, so the list above is complete.
    EXPECT_EQ(RadioItem(8), nullptr);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 4);
}

TEST_F(FormTest, StartsStoppedWithSpeedTenAndAWhiteBall)
{
    // The keyboard cases that expect a key to start the timer rely on this.
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 20u);
    EXPECT_EQ(form->Panel1->Caption(), "");
    EXPECT_EQ(form->Label1->Caption(), "速さ＝10");
    EXPECT_EQ(form->Shape2->Brush()->Color(), 0x00FFFFFFu);
    EXPECT_EQ(form->Shape2->Pen()->Color(), 0x00000000u);

    auto* bar = static_cast<QScrollBar*>(WidgetOf(form->ScrollBar1));
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 10);
    // These steps account for the keyboard moves: an arrow takes 10 to 11, Page Down takes 10 to
    // 20.
    EXPECT_EQ(bar->singleStep(), 1);
    EXPECT_EQ(bar->pageStep(), 10);
}

TEST_F(FormTest, SpeedLabelFitsItsTextAndGrowsToTheRight)
{
    auto* label = static_cast<QLabel*>(WidgetOf(form->Label1));
    // Measured with the label's own font, so the expected width follows the font in use and no
    // pixel count is written here.
    const QFontMetrics metrics = label->fontMetrics();
    // Sets the present value first, then a longer text, a shorter one and the first again, so the
    // label has to shrink as well as grow.
    for (int speed : {10, 100, 0, 10}) {
        SCOPED_TRACE(speed);
        form->ScrollBar1->SetPosition(speed);
        const QString text = QString::fromStdString(SpeedCaption(speed));
        EXPECT_EQ(label->text(), text);
        // Only the width may differ between speeds; the left edge stays at 32 and the top at 248.
        EXPECT_EQ(label->geometry(), QRect(32, 248, metrics.horizontalAdvance(text), metrics.height()));
    }
}

// The caption is UTF-8 and its first two characters take three bytes each, so the equals sign
// fills bytes 6 to 8 and the digits start at byte 9.
TEST(SpeedCaption, IsThePrefixAndTheDecimalNumber)
{
    EXPECT_EQ(SpeedCaption(0), "速さ＝0");
    EXPECT_EQ(SpeedCaption(10), "速さ＝10");
    EXPECT_EQ(SpeedCaption(100), "速さ＝100");
    // The third character is the full-width equals sign, U+FF1D.
    EXPECT_EQ(SpeedCaption(7).substr(6, 3), "\xEF\xBC\x9D");
}

TEST_F(FormTest, ResizingMovesNothing)
{
    ShowAndActivate();
    const QRect before = WidgetOf(form->RadioGroup1)->geometry();
    // First too small to hold the group, whose bottom edge is at 425, then larger than the stored
    // 378 by 446, so both clipping and spare room are tried.
    for (QSize size : {QSize(200, 150), QSize(800, 700)}) {
        Window()->resize(size);
        // A layout would act on the resize through events, so let them run before the places are
        // read.
        QCoreApplication::processEvents();
        EXPECT_EQ(WidgetOf(form->RadioGroup1)->geometry(), before);
        EXPECT_EQ(WidgetOf(form->Panel1)->geometry(), QRect(32, 16, 337, 225));
    }
    // The search covers all descendants, so a scroll bar added by the small size would be counted
    // as well.
    EXPECT_TRUE(Window()->findChildren<QScrollBar*>().size() == 1) << "only the speed bar, no window scroll bars";
}

} // namespace

namespace {

// The program stores an empty style; the other styles reach the toolkit's
// font all the same, each on its own.
TEST(LoneForm, EachFontStyleReachesTheToolkit)
{
    struct Case {
        const char* name;
        TFontStyles style;
        bool bold, italic, underline, strikeOut;
    };
    // The rows share one window, so each must also clear what the row before had set. The last row
    // checks this after all four styles were on.
    const std::vector<Case> cases{
        {"regular", {}, false, false, false, false},
        {"bold", {TFontStyle::fsBold}, true, false, false, false},
        {"italic", {TFontStyle::fsItalic}, false, true, false, false},
        {"underlined and struck out", {TFontStyle::fsUnderline, TFontStyle::fsStrikeOut}, false, false, true, true},
        {"all four",
         {TFontStyle::fsBold, TFontStyle::fsItalic, TFontStyle::fsUnderline, TFontStyle::fsStrikeOut},
         true,
         true,
         true,
         true},
        {"regular again", {}, false, false, false, false},
    };
    TForm window(nullptr);
    for (const Case& c : cases) {
        window.Font()->SetStyle(c.style);
        // Fetched again for each row, because a QFont is a value and an earlier copy would not
        // follow the change.
        const QFont font = WidgetOf(&window)->font();
        EXPECT_EQ(font.bold(), c.bold) << c.name;
        EXPECT_EQ(font.italic(), c.italic) << c.name;
        EXPECT_EQ(font.underline(), c.underline) << c.name;
        EXPECT_EQ(font.strikeOut(), c.strikeOut) << c.name;
    }
}

} // namespace
