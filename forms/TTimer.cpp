#include "forms/TTimer.h"

#include "forms/Exception.h"
#include "forms/detail/Dispatch.h"
#include "forms/detail/TestAccess.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace forms::detail {

// The beat comes from a kernel timer whose expiries the message loop watches
// as it watches any other file. The toolkit's own timers round every wait up
// to a whole millisecond, which made ticks up to 1 ms late, one in a few.
//
// The kernel timer and its notifier live as long as this object: a handler
// may stop its timer during a tick, and the notifier that delivered the tick
// must not be deleted under its own signal.
class TimerObject : public QObject {
public:
    explicit TimerObject(TTimer& timer)
        : timer_(timer)
    {
    }

    ~TimerObject() override
    {
        delete notifier_;
        if (fd_ >= 0)
            close(fd_);
    }

    /// Starts a fresh period of `interval` ms; false if the system has no
    /// timer to give.
    bool Start(unsigned interval)
    {
        if (fd_ < 0 && !Create())
            return false;
        const timespec period{static_cast<time_t>(interval / 1000), static_cast<long>(interval % 1000) * 1000000L};
        const itimerspec beat{period, period};
        if (timerfd_settime(fd_, 0, &beat, nullptr) != 0)
            return false;
        notifier_->setEnabled(true);
        return true;
    }

    void Stop()
    {
        if (fd_ < 0)
            return;
        // Disarmed, the kernel timer does no work at all while stopped. (Arming
        // it again in Start clears any expiry not read yet, so a start never
        // begins with a stale tick.)
        const itimerspec off{};
        timerfd_settime(fd_, 0, &off, nullptr);
        notifier_->setEnabled(false);
    }

private:
    bool Create()
    {
        fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd_ < 0)
            return false;
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
        notifier_->setEnabled(false);
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
            // Expiries missed while the loop was held up make one tick, as
            // they do with the toolkit's timers; a read that finds none (the
            // timer was stopped in between) makes no tick.
            std::uint64_t expiries = 0;
            if (read(fd_, &expiries, sizeof expiries) == sizeof expiries && expiries > 0)
                timer_.Tick({});
        });
        return true;
    }

    TTimer& timer_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

namespace {

bool creationFails = false;

} // namespace

void TestAccess::SetTimerCreationFails(bool fails)
{
    creationFails = fails;
}

} // namespace forms::detail

using forms::detail::creationFails;

TTimer::TTimer(TComponent* AOwner)
    : TComponent(AOwner)
    , object_(std::make_unique<forms::detail::TimerObject>(*this))
{
    UpdateTimer();
}

TTimer::~TTimer() = default;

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
    object_->Stop();
    if (!enabled_ || interval_ == 0)
        return;
    if (creationFails || !object_->Start(interval_))
        throw EOutOfResources("タイマーを取得できません");
}

void TTimer::Tick(forms::detail::PassKey<forms::detail::TimerObject>)
{
    forms::detail::Fire(OnTimer, this);
}

void forms::detail::TestAccess::Tick(TTimer& timer)
{
    timer.Tick({});
}
