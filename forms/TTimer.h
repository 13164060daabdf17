#pragma once

#include "forms/PassKey.h"
#include "forms/TComponent.h"

#include <memory>

namespace forms::detail {
class TimerObject;
}

/// Fires OnTimer every Interval milliseconds while Enabled, as messages of
/// the message loop. Writing Enabled acts only on a change; true starts the
/// interval afresh. If the system has no timer to give, enabling raises
/// EOutOfResources and Enabled stays true without ticks, until it is
/// switched off and on again.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool Value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned Value);

    TNotifyEvent OnTimer;

    // One interval has passed.
    void Tick(forms::detail::PassKey<forms::detail::TimerObject>);

private:
    void UpdateTimer();

    std::unique_ptr<forms::detail::TimerObject> object_;
    bool enabled_ = true;
    unsigned interval_ = 1000;
};
