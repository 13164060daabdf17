#pragma once

#include "sim/TColor.h"

#include <array>
#include <cstdint>
#include <optional>

// The ball's fill for each item of the colour chooser, by position: Red,
// Blue, Green (half intensity), Yellow, White, Black, Purple, Lime.
inline constexpr std::array<TColor, 8> BallColorTable{
    0x000000FF, 0x00FF0000, 0x00008000, 0x0000FFFF,
    0x00FFFFFF, 0x00000000, 0x00800080, 0x0000FF00,
};

// The colour for chooser item `index`, or nothing when no such item exists
// (-1 stands for "none chosen").
std::optional<TColor> ColorForIndex(std::int32_t index);
