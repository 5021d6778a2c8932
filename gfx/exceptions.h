#pragma once
// Exception classes of the program. Each reports its class name, because status
// lines and messages print "ClassName: message".
#include <stdexcept>
#include <string>

namespace tq {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    virtual const char* ClassName() const noexcept { return "Exception"; }
};

// Silent abort: cancellation and stale previews. Caught only at a job's edge.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    explicit EAbort(const std::string& message) : Exception(message) {}
    const char* ClassName() const noexcept override { return "EAbort"; }
};

class ENet : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "ENet"; }
};

class EZstdError : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EZstdError"; }
};

// Class name of any exception: ours report their own, others are "Exception".
inline const char* ExceptionClassName(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
    return "Exception";
}

} // namespace tq
