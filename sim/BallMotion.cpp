#include "sim/BallMotion.h"

namespace {

// In real use every value here is a few hundred pixels at most, but the rule
// takes any 32-bit input. Out-of-range sums and products wrap around in two's
// complement, as the original unchecked integer arithmetic does, instead of
// being undefined: the work is done on unsigned values, and converting back
// to a signed type is modular since C++20.
std::int32_t WrapSub(std::int32_t a, std::int32_t b)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

std::int32_t WrapMulAdd(std::int32_t base, std::int32_t direction, std::int32_t speed)
{
    const auto step = static_cast<std::uint32_t>(direction) * static_cast<std::uint32_t>(speed);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(base) + step);
}

// One axis of a tick. The far-edge test comes first so that the near-edge
// test wins when both hold.
std::int32_t StepAxis(std::int32_t& direction, std::int32_t speed, std::int32_t fieldExtent, std::int32_t position,
                      std::int32_t ballExtent)
{
    if (position >= WrapSub(fieldExtent, ballExtent))
        direction = -1;
    if (position <= 0)
        direction = +1;
    return WrapMulAdd(position, direction, speed);
}

} // namespace

BallPosition StepBall(MotionState& state, std::int32_t fieldWidth, std::int32_t fieldHeight, std::int32_t ballLeft,
                      std::int32_t ballTop, std::int32_t ballWidth, std::int32_t ballHeight)
{
    const std::int32_t left = StepAxis(state.DirectionX, state.Speed, fieldWidth, ballLeft, ballWidth);
    const std::int32_t top = StepAxis(state.DirectionY, state.Speed, fieldHeight, ballTop, ballHeight);
    return {left, top};
}
