/*
 * Passes every font setter through Assign, so that Changed runs only when the stored value
 * differs.
 */
#include "forms/TFont.h"

namespace {

template <class T>
bool Assign(T& field, const T& value)
{
    // Writing -11 to a new font's height, which is already -11, returns false here and notifies
    // nobody.
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void TFont::SetName(const std::string& Value)
{
    if (Assign(name_, Value))
        Changed();
}

void TFont::SetHeight(int Value)
{
    if (Assign(height_, Value))
        Changed();
}

void TFont::SetColor(TColor Value)
{
    if (Assign(color_, Value))
        Changed();
}

void TFont::SetCharset(TFontCharset Value)
{
    if (Assign(charset_, Value))
        Changed();
}

void TFont::SetStyle(TFontStyles Value)
{
    if (Assign(style_, Value))
        Changed();
}
