#pragma once

namespace forms::detail {

struct TestAccess;

// A pass key: a member function that takes a PassKey<T> may be public, yet
// only T can call it, since only T can make the key. It opens the one
// callback that a toolkit object needs into its component, where a friend
// declaration would open every private member with it. The tests' one door
// past the API can make every key, so that a test can stand in for the
// toolkit.
template <typename T>
class PassKey {
    friend T;
    friend struct TestAccess;
    PassKey() = default;
};

} // namespace forms::detail
