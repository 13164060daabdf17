#pragma once

#include "forms/TBitBtn.h"
#include "forms/TButton.h"
#include "forms/TForm.h"
#include "forms/TLabel.h"
#include "forms/TPanel.h"
#include "forms/TRadioGroup.h"
#include "forms/TScrollBar.h"
#include "forms/TShape.h"
#include "forms/TTimer.h"
#include "sim/BallMotion.h"

#include <string>

// The main window: a ball bouncing in a panel, buttons to start and stop it
// and to close the window, a colour chooser, and a speed bar with its label.
class TForm1 : public TForm {
public: // the components, filled in by the stored layout
    TButton* Button1 = nullptr;
    TBitBtn* BitBtn1 = nullptr;
    TButton* Button2 = nullptr;
    TPanel* Panel1 = nullptr;
    TShape* Shape2 = nullptr;
    TRadioGroup* RadioGroup1 = nullptr;
    TTimer* Timer1 = nullptr;
    TScrollBar* ScrollBar1 = nullptr;
    TLabel* Label1 = nullptr;

public: // the handlers the stored layout binds
    void Button1Click(TObject* Sender);
    void RadioGroup1Click(TObject* Sender);
    void Timer1Timer(TObject* Sender);
    void Button2Click(TObject* Sender);
    void ScrollBar1Change(TObject* Sender);
    void FormCreate(TObject* Sender);

    explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;

// The one ball's speed and directions, for the whole run; they live in the
// form's unit, beside the handlers that use them. Stopping and starting leave
// them as they are. Tests set them back to how the program starts.
extern MotionState Motion;

// The speed label's text: "速さ＝" and the speed in decimal.
std::string SpeedCaption(int Speed);
