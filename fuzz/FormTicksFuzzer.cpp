// The real main window driven by a sequence of operations the fuzzer
// chooses: speed changes through the scroll bar, Start and Stop through
// their buttons, and timer ticks. After every tick the ball must stand where
// StepBall puts it, computed here on a shadow motion state that follows the
// same speeds and the same ticks in the same order; after every speed change
// the label must read "速さ＝" and the speed.
//
// Input: a sequence of operation bytes, by their top two bits:
//   00xxxxxx  up to 64 ticks: (xxxxxx + 1) of them
//   01......  set the speed to the next byte modulo 101
//   10......  press Start
//   11......  press Stop
// A tick is delivered only while the timer is enabled, as the real timer
// would deliver it; the fuzzer never runs the event loop, so no real tick
// arrives behind its back.

#include "forms/TApplication.h"
#include "forms/detail/TestAccess.h"
#include "forms/detail/ToolkitWidget.h"
#include "sim/BallMotion.h"
#include "ui/Unit1.h"

#include <QAbstractButton>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The form lives for the whole process: its creation is exercised once, and
// no input depends on how an earlier one ended, because each input first
// brings the form back to how the stored layout starts it (see Reset).
TForm1* form = nullptr;

// The motion state the form's ball should have, derived from the outside
// only. The form's own state starts like this one (speed aside, which the
// form takes from its scroll bar) and only ticks change its directions, so
// applying StepBall here for every tick the form gets keeps the two equal.
MotionState shadow;

// The ball's stored start and the speed bar's stored position.
int storedLeft = 0;
int storedTop = 0;
int storedSpeed = 0;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "form ticks: %s\n", what);
    std::abort();
}

void Push(const TButton* button)
{
    forms::detail::WidgetOf<QAbstractButton>(*button).click();
}

void CheckCaption(int speed)
{
    const std::string expected = "速さ＝" + std::to_string(speed);
    if (form->Label1->Caption() != expected) {
        std::fprintf(stderr, "label reads '%s', expected '%s'\n", form->Label1->Caption().c_str(), expected.c_str());
        Fail("the speed label does not show the speed");
    }
}

void SetSpeed(int speed)
{
    form->ScrollBar1->SetPosition(speed);
    shadow.Speed = speed;
    CheckCaption(speed);
}

void Tick()
{
    TShape* ball = form->Shape2;
    const int fieldWidth = form->Panel1->Width();
    const int fieldHeight = form->Panel1->Height();
    const BallPosition expected =
        StepBall(shadow, fieldWidth, fieldHeight, ball->Left(), ball->Top(), ball->Width(), ball->Height());
    forms::detail::TestAccess::Tick(*form->Timer1);
    if (ball->Left() != expected.Left || ball->Top() != expected.Top) {
        std::fprintf(stderr, "ball at (%d, %d), StepBall gives (%d, %d) at speed %d\n", ball->Left(), ball->Top(),
                     expected.Left, expected.Top, shadow.Speed);
        Fail("the tick did not move the ball as StepBall does");
    }
    // Starting inside the field at speeds of at most 100, the ball can never
    // be more than 99 pixels past a limit, however the speed changes.
    if (ball->Left() < -99 || ball->Left() > fieldWidth - ball->Width() + 99 || ball->Top() < -99 ||
        ball->Top() > fieldHeight - ball->Height() + 99) {
        std::fprintf(stderr, "ball at (%d, %d) in a %dx%d field\n", ball->Left(), ball->Top(), fieldWidth, fieldHeight);
        Fail("the ball left the field by more than 99 pixels");
    }
}

// Brings the form back to its stored start: timer stopped, both directions
// +1 as the program starts with them, the ball at its stored place and the
// stored speed.
void Reset()
{
    Push(form->Button2);
    Motion.DirectionX = shadow.DirectionX = +1;
    Motion.DirectionY = shadow.DirectionY = +1;
    form->Shape2->SetLeft(storedLeft);
    form->Shape2->SetTop(storedTop);
    SetSpeed(storedSpeed);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No display: the toolkit's offscreen platform, as the widget tests use.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Application = new TApplication;
    Application->CreateForm(form);
    storedLeft = form->Shape2->Left();
    storedTop = form->Shape2->Top();
    storedSpeed = form->ScrollBar1->Position();
    // The form's creation set the speed from the bar; the directions are
    // still the ones every motion state starts with.
    shadow.Speed = storedSpeed;
    CheckCaption(storedSpeed);
    if (form->Timer1->Enabled())
        Fail("the timer runs before Start");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reset();
    bool running = false;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t op = data[i];
        switch (op >> 6) {
        case 0:
            if (running)
                for (int n = 0; n <= (op & 0x3F); ++n)
                    Tick();
            break;
        case 1:
            if (i + 1 < size)
                SetSpeed(data[++i] % 101);
            break;
        case 2:
            Push(form->Button1);
            running = true;
            break;
        case 3:
            Push(form->Button2);
            running = false;
            break;
        }
        if (form->Timer1->Enabled() != running)
            Fail(running ? "Start did not enable the timer" : "Stop did not disable the timer");
    }
    return 0;
}
