/*
 * Builds the form's component tree in code. Each component is created with the form as owner,
 * stored in its TForm1 field, then placed under a parent and given its values. The handlers reach
 * the components through those fields, so none may run before its fields are filled.
 */
#include "ui/Unit1Layout.h"

#include "ui/Unit1.h"

// The window as it was designed, in the order its components were created.
// Every event binding comes last for its component, so giving the stored
// values fires none of the handlers.
void ReadForm1Layout(TForm1& Form)
{
    Form.SetName("Form1");
    Form.SetLeft(563);
    Form.SetTop(98);
    Form.SetClientWidth(378);
    Form.SetClientHeight(446);
    Form.SetCaption("Form1");
    Form.SetColor(clBtnFace);
    Form.Font()->SetCharset(SHIFTJIS_CHARSET);
    Form.Font()->SetColor(clWindowText);
    Form.Font()->SetHeight(-12);
    Form.Font()->SetName("ＭＳ Ｐゴシック");
    Form.Font()->SetStyle({});
    // Bound before any component exists: FormCreate uses Panel1, ScrollBar1, Label1 and Timer1, so
    // it must not fire until this function has finished.
    Form.OnCreate = BindEvent(Form, &TForm1::FormCreate);

    Form.Label1 = new TLabel(&Form);
    Form.Label1->SetName("Label1");
    Form.Label1->SetParent(&Form);
    Form.Label1->SetBounds(32, 248, 33, 12);
    Form.Label1->SetCaption("Label1");

    Form.Button1 = new TButton(&Form);
    Form.Button1->SetName("Button1");
    Form.Button1->SetParent(&Form);
    Form.Button1->SetBounds(40, 272, 129, 49);
    Form.Button1->SetCaption("Start");
    Form.Button1->SetTabOrder(0);
    Form.Button1->OnClick = BindEvent(Form, &TForm1::Button1Click);

    Form.BitBtn1 = new TBitBtn(&Form);
    Form.BitBtn1->SetName("BitBtn1");
    Form.BitBtn1->SetParent(&Form);
    Form.BitBtn1->SetBounds(40, 376, 129, 49);
    Form.BitBtn1->SetTabOrder(1);
    Form.BitBtn1->SetKind(TBitBtnKind::bkClose);

    Form.Button2 = new TButton(&Form);
    Form.Button2->SetName("Button2");
    Form.Button2->SetParent(&Form);
    Form.Button2->SetBounds(40, 328, 129, 41);
    Form.Button2->SetCaption("Stop");
    // Tabbing goes from Start to BitBtn1 and then here, although this button sits between the two
    // on the form.
    Form.Button2->SetTabOrder(2);
    Form.Button2->OnClick = BindEvent(Form, &TForm1::Button2Click);

    Form.Panel1 = new TPanel(&Form);
    Form.Panel1->SetName("Panel1");
    Form.Panel1->SetParent(&Form);
    Form.Panel1->SetBounds(32, 16, 337, 225);
    Form.Panel1->SetCaption("Panel1");
    Form.Panel1->SetTabOrder(3);
    Form.Panel1->SetAccessibleName("field");

    Form.Shape2 = new TShape(&Form);
    Form.Shape2->SetName("Shape2");
    // The panel is the parent, so the bounds count from its corner: 128, 32 here is 160, 48 on the
    // form. Timer1Timer relies on this when it passes the panel's size with the ball's position.
    Form.Shape2->SetParent(Form.Panel1);
    Form.Shape2->SetBounds(128, 32, 25, 25);
    Form.Shape2->SetShape(TShapeType::stCircle);
    Form.Shape2->SetAccessibleName("ball");

    Form.RadioGroup1 = new TRadioGroup(&Form);
    Form.RadioGroup1->SetName("RadioGroup1");
    Form.RadioGroup1->SetParent(&Form);
    Form.RadioGroup1->SetBounds(240, 272, 81, 153);
    Form.RadioGroup1->SetCaption("Color");
    // The order matters: RadioGroup1Click hands ColorForIndex only the item's index, so a moved or
    // inserted name would select another colour.
    for (const char* item : {"Red", "Blue", "Green", "Yellow", "White", "Black", "Purple", "Lime"})
        Form.RadioGroup1->Items()->Add(item);
    // Counting from 0, this is "White". RadioGroup1Click is not bound yet, so the ball keeps its
    // initial brush colour until a choice is made.
    Form.RadioGroup1->SetItemIndex(4);
    Form.RadioGroup1->SetTabOrder(4);
    Form.RadioGroup1->OnClick = BindEvent(Form, &TForm1::RadioGroup1Click);

    Form.ScrollBar1 = new TScrollBar(&Form);
    Form.ScrollBar1->SetName("ScrollBar1");
    Form.ScrollBar1->SetParent(&Form);
    Form.ScrollBar1->SetBounds(184, 248, 185, 17);
    Form.ScrollBar1->SetLargeChange(10);
    Form.ScrollBar1->SetPageSize(0);
    // FormCreate reads this as the starting speed.
    Form.ScrollBar1->SetPosition(10);
    Form.ScrollBar1->SetTabOrder(5);
    Form.ScrollBar1->SetAccessibleName("speed");
    Form.ScrollBar1->OnChange = BindEvent(Form, &TForm1::ScrollBar1Change);

    Form.Timer1 = new TTimer(&Form);
    Form.Timer1->SetName("Timer1");
    // In milliseconds, so at most 50 steps a second; changing it alters the ball's pace even at
    // the same Speed.
    Form.Timer1->SetInterval(20);
    Form.Timer1->OnTimer = BindEvent(Form, &TForm1::Timer1Timer);
}
