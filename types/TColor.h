#pragma once

#include <cstdint>

// A colour as the classic form library stores it: 0x00BBGGRR for a plain
// colour (red in the low byte), or 0xFF0000nn for the system colour with
// index nn. Kept free of any toolkit so that the ball's rules and the
// component layer share one type and one set of names.
using TColor = std::uint32_t;

// Named plain colours.
inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clMaroon = 0x00000080;
inline constexpr TColor clGreen = 0x00008000;
inline constexpr TColor clNavy = 0x00800000;
inline constexpr TColor clPurple = 0x00800080;
inline constexpr TColor clGray = 0x00808080;
inline constexpr TColor clRed = 0x000000FF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clBlue = 0x00FF0000;
inline constexpr TColor clWhite = 0x00FFFFFF;

// System colours: high byte 0xFF, the system's colour index in the low byte.
// What they look like is the component layer's to say.
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clBtnShadow = 0xFF000010;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clBtnHighlight = 0xFF000014;
