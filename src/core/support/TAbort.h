#pragma once

#include <exception>

// The silent abort: thrown to leave a command without a message. The error handler lets it
// pass without showing or logging anything.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};
