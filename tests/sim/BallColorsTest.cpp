#include "sim/BallColors.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

TEST(ColorForIndex, EveryItemAndEveryIndexOutsideTheChooser)
{
    struct Case {
        std::int32_t index;
        std::optional<TColor> expected;
    };
    const std::vector<Case> cases{
        {0, 0x000000FF}, // Red
        {1, 0x00FF0000}, // Blue
        {2, 0x00008000}, // Green: half intensity
        {3, 0x0000FFFF}, // Yellow
        {4, 0x00FFFFFF}, // White, the ball's colour at start
        {5, 0x00000000}, // Black
        {6, 0x00800080}, // Purple: half intensity
        {7, 0x0000FF00}, // Lime: full green
        {-1, std::nullopt}, {8, std::nullopt}, {INT_MAX, std::nullopt}, {INT_MIN, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorForIndex(c.index), c.expected) << "index " << c.index;
}

} // namespace
