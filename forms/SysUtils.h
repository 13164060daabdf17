#pragma once

#include <string>

/// The decimal text of Value: a minus sign when negative, no padding.
std::string IntToStr(int Value);
