/*
 * Carries either a value or an error text out of a function, so that failures travel as return
 * values.
 */
#pragma once
// A command body's outcome: its value or one error text written for the user.
#include <string>
#include <utility>
#include <variant>

namespace turnpost {

struct Error {
    std::string text;
};

// The Error converts implicitly to any Result, so a function can simply return fail("...").
inline Error fail(std::string text) { return Error{std::move(text)}; }

// Check ok() first: value() on an error, or error() on a value, makes std::get throw.
template <class T>
class Result {
public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
    Result(Error error) : v_(std::move(error)) {}  // NOLINT

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const std::string& error() const { return std::get<1>(v_).text; }
    Error take_error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, Error> v_;
};

// Default construction means success, hence "return {};" in functions that give a Status. Here
// error() on a success gives an empty text and does not throw.
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const std::string& error() const { return error_.text; }
    Error take_error() && { return std::move(error_); }

private:
    Error error_;
    bool ok_ = true;
};

using Status = Result<void>;

}  // namespace turnpost
