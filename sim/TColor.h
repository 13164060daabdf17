#pragma once

#include <cstdint>

// A colour as the classic form library stores it: 0x00BBGGRR for a plain
// colour (red in the low byte), or 0xFF0000nn for the system colour with
// index nn. Kept free of any toolkit so that the ball's rules and the
// component layer share one type.
using TColor = std::uint32_t;
