/*
 * Turns an int into decimal text through std::to_string, INT_MIN included.
 */
#include "forms/SysUtils.h"

std::string IntToStr(int Value)
{
    return std::to_string(Value);
}
