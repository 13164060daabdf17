/*
 * Keeps the ownership tree: a component joins its owner's list when constructed and leaves it when
 * destroyed.
 */
#include "forms/TComponent.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner)
    : owner_(AOwner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    // Owned components must go while components_ still exists, since each erases itself from it.
    DestroyComponents();
    if (owner_)
        std::erase(owner_->components_, this);
}

void TComponent::SetName(const std::string& Value)
{
    if (Value == name_)
        return;
    name_ = Value;
    NameChanged();
}

void TComponent::DestroyComponents()
{
    while (!components_.empty())
        delete components_.back(); // removes itself from the list
}
