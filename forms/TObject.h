#pragma once

#include <functional>

/// The root of every object of the layer; events name their sender as one.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

/// An event: called with the object that fired it.
using TNotifyEvent = std::function<void(TObject* Sender)>;

/// Makes an event that calls `handler` on `object`, as a form's stored layout
/// binds a component's event to one of the form's methods.
template <class T>
TNotifyEvent BindEvent(T& object, void (T::*handler)(TObject*))
{
    return [&object, handler](TObject* sender) { (object.*handler)(sender); };
}
