#pragma once

#include <optional>
#include <string>
#include <utility>

namespace engine {

/// Outcome of a load or parse: a value, or one line saying what went wrong. Must be looked at.
template <typename T>
class [[nodiscard]] Result {
public:
    /// A successful result holding the value.
    static Result success(T value) { return Result(std::move(value), std::string()); }
    /// A failed result carrying its message.
    static Result failure(std::string message) { return Result(std::nullopt, std::move(message)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    /// The value; only valid when ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    /// The failure message; empty on success.
    const std::string& error() const { return error_; }

private:
    Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

/// Result of an operation that yields nothing but success or a message.
struct [[nodiscard]] Status {
    /// Success.
    static Status success() { return Status{}; }
    /// Failure with its message.
    static Status failure(std::string message) { return Status{false, std::move(message)}; }
    bool ok() const { return okFlag; }
    explicit operator bool() const { return okFlag; }
    const std::string& error() const { return message; }

    bool okFlag = true;
    std::string message;
};

}  // namespace engine
