#pragma once

#include "types/TColor.h"

#include <array>
#include <cstdint>
#include <optional>

// The ball's fill for each item of the colour chooser, by position. Green is
// half intensity; full green is Lime.
inline constexpr std::array<TColor, 8> BallColorTable{
    clRed, clBlue, clGreen, clYellow, clWhite, clBlack, clPurple, clLime,
};

// The colour for chooser item `index`, or nothing when no such item exists
// (-1 stands for "none chosen").
std::optional<TColor> ColorForIndex(std::int32_t index);
