#pragma once

#include "forms/TObject.h"

/// A font, pen or brush of a control. Its control listens to OnChange, which
/// fires after a property has taken a new value.
class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed()
    {
        if (OnChange)
            OnChange(this);
    }
};
