#pragma once

#include "forms/TObject.h"

#include <string>
#include <vector>

/// A list of texts, such as a radio group's items. OnChange fires after every
/// change so that the owner can rebuild what it shows.
class TStrings : public TObject {
public:
    int Count() const { return static_cast<int>(items_.size()); }
    const std::string& Strings(int Index) const { return items_.at(static_cast<std::size_t>(Index)); }
    void Add(const std::string& S);

    TNotifyEvent OnChange;

private:
    std::vector<std::string> items_;
};
