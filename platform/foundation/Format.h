#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

// One argument of format(): integers, reals and texts. A missing text prints "(null)".
class FormatArg {
public:
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_signed_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : v_(static_cast<std::int64_t>(v)) {}
    template <typename T>
    requires(std::is_integral_v<T>&& std::is_unsigned_v<T> && !std::is_same_v<T, bool>) FormatArg(T v)
        : v_(static_cast<std::uint64_t>(v)) {}
    FormatArg(bool v) : v_(static_cast<std::int64_t>(v ? 1 : 0)) {}
    FormatArg(double v) : v_(v) {}
    FormatArg(float v) : v_(static_cast<double>(v)) {}
    FormatArg(const char* s) : v_(std::string(s ? s : "(null)")) {}
    FormatArg(std::string_view s) : v_(std::string(s)) {}
    FormatArg(const std::string& s) : v_(s) {}
    FormatArg(const std::optional<std::string>& s) : v_(s ? *s : std::string("(null)")) {}

    const std::variant<std::int64_t, std::uint64_t, double, std::string>& value() const { return v_; }

private:
    std::variant<std::int64_t, std::uint64_t, double, std::string> v_;
};

// printf-style formatting of the application's texts, with %@ for objects (texts, numbers).
// Understands flags, width, precision, the length modifiers h, l, ll, z, and the
// conversions d i u x X o c s @ f e g %.
std::string formatList(std::string_view fmt, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string format(std::string_view fmt, const Args&... args) {
    return formatList(fmt, {FormatArg(args)...});
}

}  // namespace platform
