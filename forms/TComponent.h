#pragma once

#include "forms/TObject.h"

#include <string>
#include <vector>

/// An object that can own others. Destroying a component destroys the ones it
/// owns, the last created first; a component destroyed on its own leaves its
/// owner's list.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }

    const std::string& Name() const { return name_; }
    void SetName(const std::string& Value);

protected:
    /// Destroys the owned components now, the last created first, for owners
    /// whose own resources must outlive them.
    void DestroyComponents();

    /// Called when Name changes, for components that show it to the toolkit.
    virtual void NameChanged() { }

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
    std::string name_;
};
