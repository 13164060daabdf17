// StepBall over inputs the fuzzer chooses: the six integers of a tick and a
// motion state, any 32-bit values. UndefinedBehaviorSanitizer, which stops at
// the first report, proves that every input stays defined; the checks below
// prove what the rule promises.
//
// Input layout: one flags byte, one byte of further ticks, then nine
// little-endian 32-bit values: Speed, DirectionX, DirectionY, field width,
// field height, ball left, ball top, ball width, ball height. Bytes past the
// end of the input count as zero.
//
// With bit 0 of the flags clear the values are used as they are. With it set
// they are first folded into a playing field (speed 0..100, directions +1 or
// -1, a field wider and higher than the ball, a ball no more than Speed - 1
// past a limit, everything within a million), so that the bounded checks
// run on most inputs rather than on the few that raw values happen to hit.
// Either way every check applies whenever its own precondition holds.

#include "sim/BallMotion.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Input {
    MotionState state;
    std::int32_t fieldWidth, fieldHeight;
    std::int32_t ballLeft, ballTop;
    std::int32_t ballWidth, ballHeight;
};

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    std::uint32_t Word()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(Byte()) << (8 * i);
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

[[noreturn]] void Fail(const char* what, const Input& in, const MotionState& after, const BallPosition& at)
{
    std::fprintf(stderr,
                 "StepBall: %s\n"
                 "  before: Speed %d DirectionX %d DirectionY %d field %dx%d ball (%d, %d) %dx%d\n"
                 "  after:  DirectionX %d DirectionY %d ball (%d, %d)\n",
                 what, in.state.Speed, in.state.DirectionX, in.state.DirectionY, in.fieldWidth, in.fieldHeight,
                 in.ballLeft, in.ballTop, in.ballWidth, in.ballHeight, after.DirectionX, after.DirectionY, at.Left,
                 at.Top);
    std::abort();
}

bool IsUnit(std::int32_t direction)
{
    return direction == 1 || direction == -1;
}

// The documented wrap-around: the new position is the old one plus the new
// direction times Speed, modulo 2^32.
bool MovedBy(std::int32_t from, std::int32_t to, std::int32_t direction, std::int32_t speed)
{
    const std::uint32_t step = static_cast<std::uint32_t>(direction) * static_cast<std::uint32_t>(speed);
    return static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from) == step;
}

constexpr std::int64_t kFar = 1'000'000;

bool Near(std::int64_t value)
{
    return value >= -kFar && value <= kFar;
}

// Where the bound applies to one axis: a sane speed, a field wider than the
// ball, no value near the ends of int, and a ball inside the field or no
// more than Speed - 1 past one of its limits.
bool Bounded(std::int32_t speed, std::int32_t fieldExtent, std::int32_t ballExtent, std::int32_t position)
{
    if (speed < 0 || speed > 100 || !Near(fieldExtent) || !Near(ballExtent) || !Near(position))
        return false;
    const std::int64_t limit = std::int64_t{fieldExtent} - ballExtent;
    const std::int64_t overshoot = std::max(0, speed - 1);
    return limit > 0 && position >= -overshoot && position <= limit + overshoot;
}

// One axis of a tick where Bounded holds: the ball stays within Speed - 1 of
// the field, and a ball that stood on or past a limit now heads back in.
void CheckBoundedAxis(const char* axis, std::int32_t speed, std::int32_t fieldExtent, std::int32_t ballExtent,
                      std::int32_t before, std::int32_t after, std::int32_t direction, const Input& in,
                      const MotionState& state, const BallPosition& at)
{
    const std::int64_t limit = std::int64_t{fieldExtent} - ballExtent;
    const std::int64_t overshoot = std::max(0, speed - 1);
    if (after < -overshoot || after > limit + overshoot) {
        std::fprintf(stderr, "axis %s: limit %lld, allowed overshoot %lld\n", axis, static_cast<long long>(limit),
                     static_cast<long long>(overshoot));
        Fail("the ball ended more than Speed - 1 past a limit", in, state, at);
    }
    if (before <= 0 && direction != +1) {
        std::fprintf(stderr, "axis %s\n", axis);
        Fail("a ball on or before the near limit does not head back in", in, state, at);
    }
    if (before >= limit && direction != -1) {
        std::fprintf(stderr, "axis %s: limit %lld\n", axis, static_cast<long long>(limit));
        Fail("a ball on or past the far limit does not head back in", in, state, at);
    }
}

// Folds raw values into a playing field, as described at the top.
void Fold(Input& in)
{
    in.state.Speed = static_cast<std::int32_t>(static_cast<std::uint32_t>(in.state.Speed) % 101);
    in.state.DirectionX = (in.state.DirectionX & 1) ? -1 : +1;
    in.state.DirectionY = (in.state.DirectionY & 1) ? -1 : +1;
    const std::int32_t overshoot = std::max(0, in.state.Speed - 1);
    auto axis = [overshoot](std::int32_t& field, std::int32_t& ball, std::int32_t& position) {
        ball = static_cast<std::int32_t>(static_cast<std::uint32_t>(ball) % 100'001);
        field = ball + 1 + static_cast<std::int32_t>(static_cast<std::uint32_t>(field) % 899'000);
        const std::uint32_t span = static_cast<std::uint32_t>(field - ball + 2 * overshoot + 1);
        position = -overshoot + static_cast<std::int32_t>(static_cast<std::uint32_t>(position) % span);
    };
    axis(in.fieldWidth, in.ballWidth, in.ballLeft);
    axis(in.fieldHeight, in.ballHeight, in.ballTop);
}

// One tick from `in`, with every check whose precondition holds. Returns the
// input of the next tick, as the tick handler would build it.
Input Tick(const Input& in)
{
    MotionState state = in.state;
    const BallPosition at =
        StepBall(state, in.fieldWidth, in.fieldHeight, in.ballLeft, in.ballTop, in.ballWidth, in.ballHeight);

    if (state.Speed != in.state.Speed)
        Fail("StepBall changed the speed", in, state, at);
    // A direction is only ever set to +1 or -1, so it is either as it came
    // or one of those; an incoming unit direction therefore stays a unit.
    if ((state.DirectionX != in.state.DirectionX && !IsUnit(state.DirectionX)) ||
        (state.DirectionY != in.state.DirectionY && !IsUnit(state.DirectionY)))
        Fail("a direction became something other than +1 or -1", in, state, at);
    if ((IsUnit(in.state.DirectionX) && !IsUnit(state.DirectionX)) ||
        (IsUnit(in.state.DirectionY) && !IsUnit(state.DirectionY)))
        Fail("a direction of +1 or -1 did not stay +1 or -1", in, state, at);
    if (!MovedBy(in.ballLeft, at.Left, state.DirectionX, state.Speed) ||
        !MovedBy(in.ballTop, at.Top, state.DirectionY, state.Speed))
        Fail("the ball did not move Speed pixels in its new direction, modulo 2^32", in, state, at);

    if (IsUnit(in.state.DirectionX) && Bounded(in.state.Speed, in.fieldWidth, in.ballWidth, in.ballLeft))
        CheckBoundedAxis("x", in.state.Speed, in.fieldWidth, in.ballWidth, in.ballLeft, at.Left, state.DirectionX, in,
                         state, at);
    if (IsUnit(in.state.DirectionY) && Bounded(in.state.Speed, in.fieldHeight, in.ballHeight, in.ballTop))
        CheckBoundedAxis("y", in.state.Speed, in.fieldHeight, in.ballHeight, in.ballTop, at.Top, state.DirectionY, in,
                         state, at);

    Input next = in;
    next.state = state;
    next.ballLeft = at.Left;
    next.ballTop = at.Top;
    return next;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Reader reader(data, size);
    const std::uint8_t flags = reader.Byte();
    const int furtherTicks = reader.Byte() % 64;
    Input in{};
    in.state.Speed = static_cast<std::int32_t>(reader.Word());
    in.state.DirectionX = static_cast<std::int32_t>(reader.Word());
    in.state.DirectionY = static_cast<std::int32_t>(reader.Word());
    in.fieldWidth = static_cast<std::int32_t>(reader.Word());
    in.fieldHeight = static_cast<std::int32_t>(reader.Word());
    in.ballLeft = static_cast<std::int32_t>(reader.Word());
    in.ballTop = static_cast<std::int32_t>(reader.Word());
    in.ballWidth = static_cast<std::int32_t>(reader.Word());
    in.ballHeight = static_cast<std::int32_t>(reader.Word());
    if (flags & 1)
        Fold(in);

    // Later ticks start where the previous one left the ball, so a bounded
    // start must stay bounded tick after tick.
    for (int tick = 0; tick <= furtherTicks; ++tick)
        in = Tick(in);
    return 0;
}
