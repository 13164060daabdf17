/*
 * Appends texts, empty or duplicate ones included.
 */
#include "forms/TStrings.h"

void TStrings::Add(const std::string& S)
{
    items_.push_back(S);
    // Fires after the append, so the handler sees the new text.
    if (OnChange)
        OnChange(this);
}
