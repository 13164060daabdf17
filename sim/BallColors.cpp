/*
 * Looks up a colour by position; -1 and 8 both give nullopt.
 */
#include "sim/BallColors.h"

std::optional<TColor> ColorForIndex(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(BallColorTable.size()))
        return std::nullopt;
    return BallColorTable[static_cast<std::size_t>(index)];
}
