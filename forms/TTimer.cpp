#include "forms/TTimer.h"

#include "forms/Exception.h"
#include "forms/detail/Guard.h"

#include <QObject>
#include <QTimerEvent>

#include <algorithm>
#include <climits>

namespace forms::detail {

class TimerObject : public QObject {
public:
    explicit TimerObject(TTimer& timer) : timer_(timer) {}

protected:
    void timerEvent(QTimerEvent*) override { timer_.Tick(); }

private:
    TTimer& timer_;
};

} // namespace forms::detail

namespace {

bool creationFails = false;

} // namespace

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner)
    , object_(std::make_unique<forms::detail::TimerObject>(*this))
{
    UpdateTimer();
}

TTimer::~TTimer()
{
    if (timerId_)
        object_->killTimer(timerId_);
}

void TTimer::SetCreationFailsForTesting(bool Fails)
{
    creationFails = Fails;
}

void TTimer::SetEnabled(bool Value)
{
    if (Value == enabled_)
        return;
    enabled_ = Value;
    UpdateTimer();
}

void TTimer::SetInterval(unsigned Value)
{
    if (Value == interval_)
        return;
    interval_ = Value;
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    if (timerId_) {
        object_->killTimer(timerId_);
        timerId_ = 0;
    }
    if (!enabled_ || interval_ == 0)
        return;
    // A precise timer keeps the 20 ms beat to the millisecond instead of
    // letting the toolkit bunch wake-ups together.
    if (!creationFails)
        timerId_ = object_->startTimer(static_cast<int>(std::min<unsigned>(interval_, INT_MAX)), Qt::PreciseTimer);
    if (!timerId_)
        throw EOutOfResources("タイマーを取得できません");
}

void TTimer::Tick()
{
    forms::detail::Fire(OnTimer, this);
}
