// StepBall per call, as a guard against regressions in the ball's rules. One
// call runs every 20 ms in the program, so its cost only matters if it grows
// by orders of magnitude; these figures are there to show that it has not.

#include "sim/BallMotion.h"

#include <benchmark/benchmark.h>

namespace {

// The program's own case: the stored field, ball and start place, at the
// speed given as the argument, each call going on from the last.
void BM_StepBall(benchmark::State& state)
{
    MotionState motion{static_cast<std::int32_t>(state.range(0)), +1, +1};
    std::int32_t left = 128, top = 32;
    for (auto _ : state) {
        const BallPosition next = StepBall(motion, 337, 225, left, top, 25, 25);
        left = next.Left;
        top = next.Top;
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_StepBall)->Arg(10)->Arg(100);

// A field no wider than the ball: both axes turn on every call, the branchy
// worst case.
void BM_StepBallTurningEveryTick(benchmark::State& state)
{
    MotionState motion{10, +1, +1};
    std::int32_t left = 0, top = 0;
    for (auto _ : state) {
        const BallPosition next = StepBall(motion, 25, 25, left, top, 25, 25);
        left = next.Left;
        top = next.Top;
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(top);
    }
}
BENCHMARK(BM_StepBallTurningEveryTick);

} // namespace

BENCHMARK_MAIN();
