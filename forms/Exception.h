#pragma once

#include <exception>
#include <string>

/// The base of the errors the program and the layer raise. Its message is
/// what the error report shows.
class Exception : public std::exception {
public:
    explicit Exception(std::string Msg)
        : message_(std::move(Msg))
    {
    }

    const std::string& Message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

/// Raised when the system cannot supply a resource, such as a timer.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};
