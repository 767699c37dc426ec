// How every call of this layer that can fail reports: the errno it failed
// with, and its value when it succeeded. Nothing here throws.
#pragma once

#include <string>
#include <utility>

namespace platform {

class Status {
public:
    Status() = default;
    explicit Status(int error) : error_(error) {}
    // The errno that the last failed system call left.
    static Status fromErrno();

    bool ok() const { return error_ == 0; }
    int error() const { return error_; }
    // The system's own text for the errno (strerror), for diagnostics.
    std::string text() const;

private:
    int error_ = 0;
};

template <typename T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a success reads as its value
    Result(Status failure) : status_(failure) {}   // NOLINT: so does a failure

    bool ok() const { return status_.ok(); }
    const Status& status() const { return status_; }
    int error() const { return status_.error(); }
    T& value() { return value_; }
    const T& value() const { return value_; }

private:
    T value_{};
    Status status_;
};

}  // namespace platform
