#include "forms/TStrings.h"

void TStrings::Add(const std::string& S)
{
    items_.push_back(S);
    if (OnChange)
        OnChange(this);
}

void TStrings::Clear()
{
    if (items_.empty())
        return;
    items_.clear();
    if (OnChange)
        OnChange(this);
}
