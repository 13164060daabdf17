#pragma once

#include "types/TColor.h"

// The system colours (clBtnFace ...) follow the desktop's colour scheme, and
// the classic colours where it has none.

/// Character sets a font can ask for. Text is UTF-8 throughout, so the value
/// only records what the font was chosen for.
enum TFontCharset : unsigned char { DEFAULT_CHARSET = 1, SHIFTJIS_CHARSET = 128 };

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
