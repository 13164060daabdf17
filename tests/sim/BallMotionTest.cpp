/*
 * Steps a ball around a field with StepBall and checks both where it lands and which way it then
 * heads. Fixed sequences, tables of scenarios, long random runs and extreme integers all probe one
 * rule: the direction is settled from the position before the move, against 0 and field size minus
 * ball size, and the move follows. Scene carries position and state from one tick to the next, so
 * a run depends on every tick before it. The extreme cases call StepBall directly, once each.
 */
#include "sim/BallMotion.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// A ball in a field, stepped the way the tick handler does it: bounds read
// back from what the previous tick wrote.
struct Scene {
    MotionState state;
    std::int32_t fieldWidth = 337;
    std::int32_t fieldHeight = 225;
    BallPosition ball{128, 32};
    std::int32_t ballWidth = 25;
    std::int32_t ballHeight = 25;

    // Feeds the last result back in as the next starting point. StepBall also changes the state in
    // place, so the turn made in one tick holds for the next.
    BallPosition Tick()
    {
        ball = StepBall(state, fieldWidth, fieldHeight, ball.Left, ball.Top, ballWidth, ballHeight);
        return ball;
    }
};

// Changes only the speed, so the ball starts at (128, 32) in a 337 by 225 field. The expected
// first step to (138, 42) relies on a default state heading right and down.
Scene StoredStart(std::int32_t speed)
{
    Scene scene;
    scene.state.Speed = speed;
    return scene;
}

TEST(StepBall, WorkedSequenceFromTheStoredStart)
{
    struct Expect {
        int tick;
        BallPosition at;
    };
    // The limits are 337 - 25 = 312 and 225 - 25 = 200. At tick 17 the top is 202, past its limit,
    // so tick 18 moves up to 192. The left edge reaches 318 at tick 19 and comes back to 308 at
    // tick 20. Entries must stay in ascending tick order, or the loop below never reaches the end
    // of the list.
    const std::vector<Expect> expected{
        {1, {138, 42}},  {17, {298, 202}}, {18, {308, 192}}, {19, {318, 182}}, {20, {308, 172}},
        {38, {128, -8}}, {39, {118, 2}},   {51, {-2, 122}},  {52, {8, 132}},
    };

    Scene scene = StoredStart(10);
    std::size_t next = 0;
    for (int tick = 1; next < expected.size(); ++tick) {
        const BallPosition at = scene.Tick();
        if (tick == expected[next].tick) {
            EXPECT_EQ(at, expected[next].at) << "tick " << tick << " gave (" << at.Left << ", " << at.Top << ")";
            ++next;
        }
    }
}

TEST(StepBall, TurnCadenceAndVisitedPositionsFromTheStoredStart)
{
    Scene scene = StoredStart(10);
    std::vector<int> verticalTurns, horizontalTurns;
    std::set<std::int32_t> lefts, tops;
    for (int tick = 1; tick <= 150; ++tick) {
        // Copied before the tick, because the tick overwrites the directions it is compared with.
        const MotionState before = scene.state;
        const BallPosition at = scene.Tick();
        if (scene.state.DirectionX != before.DirectionX)
            horizontalTurns.push_back(tick);
        if (scene.state.DirectionY != before.DirectionY)
            verticalTurns.push_back(tick);
        lefts.insert(at.Left);
        tops.insert(at.Top);
    }
    // Top swings between -8 and 202, which is 210 / 10 = 21 ticks from turn to turn. Left swings
    // between -2 and 318, which takes 32.
    EXPECT_EQ(verticalTurns, (std::vector<int>{18, 39, 60, 81, 102, 123, 144}));
    EXPECT_EQ(horizontalTurns, (std::vector<int>{20, 52, 84, 116, 148}));

    // Steps of 10 keep the ball on one lattice through 128 and 32. Comparing whole sets catches a
    // position that is skipped as well as one that should not occur.
    std::set<std::int32_t> allowedLefts, allowedTops;
    for (std::int32_t v = -2; v <= 318; v += 10)
        allowedLefts.insert(v);
    for (std::int32_t v = -8; v <= 202; v += 10)
        allowedTops.insert(v);
    EXPECT_EQ(lefts, allowedLefts);
    EXPECT_EQ(tops, allowedTops);
}

// A scenario is a starting scene and a list of steps; each step may change
// the speed first, then runs some ticks and checks where the ball is.
struct Step {
    // When empty, the speed of the step before stays in force.
    std::optional<std::int32_t> speed;
    int ticks;
    BallPosition expected;
    std::optional<MotionState> expectedDirections = std::nullopt; // Speed is ignored here
};

struct Scenario {
    std::string name;
    Scene start;
    std::vector<Step> steps;
};

Scene Make(std::int32_t fieldWidth, std::int32_t fieldHeight, BallPosition ball, MotionState state)
{
    Scene scene;
    scene.fieldWidth = fieldWidth;
    scene.fieldHeight = fieldHeight;
    scene.ball = ball;
    scene.state = state;
    return scene;
}

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// scenario.
void PrintTo(const Scenario& scenario, std::ostream* out)
{
    *out << scenario.name;
}

class StepBallScenario : public testing::TestWithParam<Scenario> { };

TEST_P(StepBallScenario, FollowsTheRule)
{
    // A copy, since the parameter is const and ticking changes the scene.
    Scene scene = GetParam().start;
    int done = 0;
    for (const Step& step : GetParam().steps) {
        if (step.speed)
            scene.state.Speed = *step.speed;
        for (int i = 0; i < step.ticks; ++i)
            scene.Tick();
        done += step.ticks;
        EXPECT_EQ(scene.ball, step.expected)
            << "after " << done << " ticks: (" << scene.ball.Left << ", " << scene.ball.Top << ")";
        if (step.expectedDirections) {
            EXPECT_EQ(scene.state.DirectionX, step.expectedDirections->DirectionX) << "after " << done << " ticks";
            EXPECT_EQ(scene.state.DirectionY, step.expectedDirections->DirectionY) << "after " << done << " ticks";
        }
    }
}

// In the narrow field the limit is 20 - 25 = -5, so at -3 both edges call for a turn, and the
// expected move to 7 shows that the left edge wins. In the overshoot case 311 is still short of
// 312, so the ball flies to 411; at speed 1 it then needs many ticks to return, and must keep
// heading left while still outside instead of turning again on each tick.
const std::vector<Scenario> kScenarios{
    {"ExactlyOnTheRightLimitTurnsNow",
     Make(337, 225, {312, 100}, {10, +1, +1}),
     {{{}, 1, {302, 110}, MotionState{0, -1, +1}}}},
    {"ExactlyAtZeroTurnsNow", Make(337, 225, {0, 0}, {10, -1, -1}), {{{}, 1, {10, 10}, MotionState{0, +1, +1}}}},
    {"FieldNarrowerThanTheBallSwings",
     Make(20, 225, {-3, 100}, {10, -1, +1}),
     {{{}, 1, {7, 110}, MotionState{0, +1, +1}},
      {{}, 1, {-3, 120}, MotionState{0, -1, +1}},
      {{}, 1, {7, 130}, MotionState{0, +1, +1}}}},
    {"SpeedZeroOnBothLimitsStillTurns",
     Make(337, 225, {312, 200}, {0, +1, +1}),
     {{{}, 1, {312, 200}, MotionState{0, -1, -1}}, {3, 1, {309, 197}, MotionState{0, -1, -1}}}},
    {"Speed100CycleFromTheStoredStart",
     Make(337, 225, {128, 32}, {100, +1, +1}),
     {{{}, 1, {228, 132}},
      {{}, 1, {328, 232}},
      {{}, 1, {228, 132}},
      {{}, 1, {128, 32}},
      {{}, 1, {28, -68}},
      {{}, 1, {-72, 32}},
      {{}, 1, {28, 132}},
      {{}, 1, {128, 232}}}},
    {"OvershootRecoversAtSpeedOne",
     Make(337, 225, {311, 100}, {100, +1, +1}),
     {{{}, 1, {411, 200}}, {1, 74, {337, 126}, MotionState{0, -1, -1}}, {{}, 1, {336, 125}}}},
    {"SpeedChangeBetweenTicksAppliesToBothAxes",
     Make(337, 225, {128, 32}, {10, +1, +1}),
     {{{}, 1, {138, 42}}, {3, 1, {141, 45}}, {{}, 1, {144, 48}}}},
};

// The names become part of the test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(EdgeCases, StepBallScenario, testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

// How far a coordinate lies beyond [0, limit]; 0 when on or inside.
std::int64_t PastLimit(std::int32_t position, std::int32_t limit)
{
    // Widened before negating, since the negative of the lowest 32-bit value does not fit in 32
    // bits.
    if (position < 0)
        return -std::int64_t{position};
    if (position > limit)
        return std::int64_t{position} - limit;
    return 0;
}

TEST(StepBall, PropertiesHoldOverRandomRuns)
{
    std::mt19937 random(20261215);
    for (int run = 0; run < 10; ++run) {
        Scene scene;
        scene.ballWidth = std::uniform_int_distribution(1, 60)(random);
        scene.ballHeight = std::uniform_int_distribution(1, 60)(random);
        // At least one larger than the ball, so the limit is 1 or more. With a limit of 0 a ball
        // at 0 would meet both edges at once, and the direction checks below would contradict each
        // other.
        scene.fieldWidth = scene.ballWidth + std::uniform_int_distribution(1, 500)(random);
        scene.fieldHeight = scene.ballHeight + std::uniform_int_distribution(1, 500)(random);
        const std::int32_t limitX = scene.fieldWidth - scene.ballWidth;
        const std::int32_t limitY = scene.fieldHeight - scene.ballHeight;
        scene.ball = {std::uniform_int_distribution(0, limitX)(random),
                      std::uniform_int_distribution(0, limitY)(random)};
        scene.state.DirectionX = random() % 2 ? +1 : -1;
        scene.state.DirectionY = random() % 2 ? +1 : -1;
        scene.state.Speed = std::uniform_int_distribution(0, 100)(random);

        for (int tick = 0; tick < 10'000; ++tick) {
            if (random() % 50 == 0)
                scene.state.Speed = std::uniform_int_distribution(0, 100)(random);
            const BallPosition before = scene.ball;
            const std::int32_t speed = scene.state.Speed;
            const BallPosition after = scene.Tick();

            // A ball may start a tick outside, for example when the speed drops after a fast
            // overshoot, and then the tighter bound does not apply.
            const bool startedInside = PastLimit(before.Left, limitX) == 0 && PastLimit(before.Top, limitY) == 0;
            if (startedInside) {
                // A ball that keeps its heading is at most at limit - 1, so it ends no more than
                // speed - 1 beyond. At speed 0 that would be -1, hence the max.
                ASSERT_LE(PastLimit(after.Left, limitX), std::max(0, speed - 1)) << "run " << run << " tick " << tick;
                ASSERT_LE(PastLimit(after.Top, limitY), std::max(0, speed - 1)) << "run " << run << " tick " << tick;
            }
            // Holds from outside too: the ball turns back, and even from exactly on the limit a
            // step of 100 across a field with limit 1 ends at 1 - 100 = -99.
            ASSERT_LE(PastLimit(after.Left, limitX), 99) << "run " << run << " tick " << tick;
            ASSERT_LE(PastLimit(after.Top, limitY), 99) << "run " << run << " tick " << tick;

            // Tested on the position before the tick, because a ball that has only just crossed an
            // edge turns on the next tick.
            if (before.Left >= limitX) {
                ASSERT_EQ(scene.state.DirectionX, -1) << "run " << run << " tick " << tick;
            }
            if (before.Left <= 0) {
                ASSERT_EQ(scene.state.DirectionX, +1) << "run " << run << " tick " << tick;
            }
            if (before.Top >= limitY) {
                ASSERT_EQ(scene.state.DirectionY, -1) << "run " << run << " tick " << tick;
            }
            if (before.Top <= 0) {
                ASSERT_EQ(scene.state.DirectionY, +1) << "run " << run << " tick " << tick;
            }
        }
    }
}

// Inputs far outside real use: the rule must still give a defined, wrapped
// result (this file also runs under UndefinedBehaviorSanitizer).
struct ExtremeCase {
    std::string name;
    MotionState state;
    std::int32_t fieldWidth, fieldHeight, left, top, width, height;
    BallPosition expected;
    MotionState expectedDirections; // Speed is ignored here
};

void PrintTo(const ExtremeCase& c, std::ostream* out)
{
    *out << c.name;
}

class StepBallExtreme : public testing::TestWithParam<ExtremeCase> { };

TEST_P(StepBallExtreme, WrapsAroundWithoutUndefinedBehaviour)
{
    const ExtremeCase& c = GetParam();
    // A copy that StepBall can change, leaving the original speed to compare with at the end.
    MotionState state = c.state;
    const BallPosition at = StepBall(state, c.fieldWidth, c.fieldHeight, c.left, c.top, c.width, c.height);
    EXPECT_EQ(at, c.expected) << "(" << at.Left << ", " << at.Top << ")";
    EXPECT_EQ(state.DirectionX, c.expectedDirections.DirectionX);
    EXPECT_EQ(state.DirectionY, c.expectedDirections.DirectionY);
    EXPECT_EQ(state.Speed, c.state.Speed);
}

// A limit can wrap as well as a move: the lowest integer minus a width of 1 becomes INT_MAX, so a
// ball at 300 does not turn. Negative sizes push the limit outwards, 337 + 5 = 342, which 345 has
// passed. Negating a speed of INT_MIN wraps back to INT_MIN, giving INT_MIN + 5 from 5.
const std::vector<ExtremeCase> kExtremeCases{
    {"PositionsAtTheIntegerEnds",
     {10, +1, -1},
     337,
     225,
     INT_MAX,
     INT_MIN,
     25,
     25,
     {INT_MAX - 10, INT_MIN + 10},
     {0, -1, +1}},
    {"MoveWrapsPastIntMax", {100, +1, +1}, INT_MAX, INT_MAX, INT_MAX - 50, 5, 0, 0, {INT_MIN + 49, 105}, {0, +1, +1}},
    {"LimitWrapsWhenFieldIsVeryNegative", {10, +1, +1}, INT_MIN, 225, 300, 50, 1, 25, {310, 60}, {0, +1, +1}},
    {"NegativeBallSizes", {10, +1, +1}, 337, 225, 345, 230, -5, -5, {335, 220}, {0, -1, -1}},
    {"HugeSpeedWraps", {INT_MAX, +1, +1}, 337, 225, 1, 1, 25, 25, {INT_MIN, INT_MIN}, {0, +1, +1}},
    {"MostNegativeSpeed", {INT_MIN, -1, -1}, 337, 225, 5, 5, 25, 25, {INT_MIN + 5, INT_MIN + 5}, {0, -1, -1}},
};

INSTANTIATE_TEST_SUITE_P(AnyInput, StepBallExtreme, testing::ValuesIn(kExtremeCases),
                         [](const auto& info) { return info.param.name; });

} // namespace
