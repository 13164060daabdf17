/*
 * Runs a bouncing ball from form events: the buttons switch the timer, and each tick passes Motion
 * and the current geometry to StepBall and moves the shape to the result.
 */
#include "ui/Unit1.h"

#include "ui/Unit1Layout.h"

#include "forms/SysUtils.h"
#include "sim/BallColors.h"

TForm1* Form1 = nullptr;

MotionState Motion;

std::string SpeedCaption(int Speed)
{
    return "速さ＝" + IntToStr(Speed);
}

// The component fields get their nullptr initialisers only after the base constructor returns, so
// a layout run inside it would have its pointers wiped.
TForm1::TForm1(TComponent* Owner)
    : TForm(Owner, ReadForm1Layout)
{
}

void TForm1::Button1Click(TObject*)
{
    Timer1->SetEnabled(true);
}

void TForm1::RadioGroup1Click(TObject*)
{
    if (const auto color = ColorForIndex(RadioGroup1->ItemIndex()))
        Shape2->Brush()->SetColor(*color);
}

void TForm1::Timer1Timer(TObject*)
{
    const BallPosition next = StepBall(Motion, Panel1->Width(), Panel1->Height(), Shape2->Left(), Shape2->Top(),
                                       Shape2->Width(), Shape2->Height());
    Shape2->SetLeft(next.Left);
    Shape2->SetTop(next.Top);
}

void TForm1::Button2Click(TObject*)
{
    Timer1->SetEnabled(false);
}

void TForm1::ScrollBar1Change(TObject*)
{
    Motion.Speed = ScrollBar1->Position();
    Label1->SetCaption(SpeedCaption(Motion.Speed));
}

void TForm1::FormCreate(TObject*)
{
    Panel1->SetCaption("");
    // The layout set the position before binding OnChange, so speed and label are first filled
    // here; position 10 gives "速さ＝10".
    Motion.Speed = ScrollBar1->Position();
    Label1->SetCaption(SpeedCaption(Motion.Speed));
    Timer1->SetEnabled(false);
}
