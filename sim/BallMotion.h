#pragma once

#include <cstdint>

// The one ball's motion: pixels per tick on both axes, and the direction of
// each axis (+1 right or down, -1 left or up). Nothing resets the
// directions, so a stopped ball resumes the way it was going.
struct MotionState {
    std::int32_t Speed = 0;
    std::int32_t DirectionX = +1;
    std::int32_t DirectionY = +1;
};

struct BallPosition {
    std::int32_t Left;
    std::int32_t Top;

    friend bool operator==(const BallPosition&, const BallPosition&) = default;
};

// Advances the ball by one tick inside a field of fieldWidth x fieldHeight.
// Each axis first turns back if the ball stands on or beyond that axis's far
// limit, then if it stands on or before 0 (so the near edge wins when the
// field is no wider than the ball), and then moves Speed pixels. The result
// is not clamped: a ball may end a tick up to Speed - 1 pixels past a limit
// and is brought back at the next one.
BallPosition StepBall(MotionState& state, std::int32_t fieldWidth, std::int32_t fieldHeight, std::int32_t ballLeft,
                      std::int32_t ballTop, std::int32_t ballWidth, std::int32_t ballHeight);
