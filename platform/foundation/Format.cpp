/*
 * Formats printf-style over FormatArg values. formatList scans the format, copies flags, width and
 * precision into a spec, drops length modifiers, and hands each conversion and the next argument
 * to printfOne. printfOne converts the variant to the type the conversion expects and runs
 * snprintf on it. Directives left without an argument are kept as written; extra arguments are
 * ignored.
 */
#include "platform/foundation/Format.h"

#include <cstdio>
#include <vector>

namespace platform {

namespace {

// Strings come back unchanged, doubles through "%g" (2.50 gives "2.5"), integers through
// to_string.
std::string textOf(const FormatArg& a) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, double>) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%g", v);
                return buf;
            } else
                return std::to_string(v);
        },
        a.value());
}

std::string printfOne(const std::string& spec, char conv, const FormatArg& a) {
    // snprintf returns the full length, so at most one second try with an exact buffer is needed.
    std::vector<char> buf(128);
    auto run = [&](auto value, const std::string& full) {
        int n = std::snprintf(buf.data(), buf.size(), full.c_str(), value);
        if (n < 0) return std::string();
        // Example: 300 characters of output: n = 300 >= 128, so the buffer grows to 301 and the
        // call runs again.
        if (static_cast<size_t>(n) >= buf.size()) {
            buf.resize(n + 1);
            std::snprintf(buf.data(), buf.size(), full.c_str(), value);
        }
        return std::string(buf.data(), n);
    };
    const auto& v = a.value();
    switch (conv) {
    case 'd':
    case 'i': {
        // A double is truncated (3.9 gives 3); a string is parsed with atoll, and text that is not
        // a number gives 0.
        long long x = std::holds_alternative<std::int64_t>(v)    ? std::get<std::int64_t>(v)
                      : std::holds_alternative<std::uint64_t>(v) ? static_cast<long long>(std::get<std::uint64_t>(v))
                      : std::holds_alternative<double>(v)        ? static_cast<long long>(std::get<double>(v))
                                                                 : std::atoll(std::get<std::string>(v).c_str());
        // The format's own length modifiers were dropped, so "ll" matches long long: "%5d" becomes
        // "%5lld".
        return run(x, spec + "ll" + conv);
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o':
    case 'c': {
        unsigned long long x =
            std::holds_alternative<std::uint64_t>(v)  ? std::get<std::uint64_t>(v)
            : std::holds_alternative<std::int64_t>(v) ? static_cast<unsigned long long>(std::get<std::int64_t>(v))
            : std::holds_alternative<double>(v)       ? static_cast<unsigned long long>(std::get<double>(v))
                                                      : std::strtoull(std::get<std::string>(v).c_str(), nullptr, 10);
        // %c takes an int, so the value is narrowed and gets no "ll".
        if (conv == 'c') return run(static_cast<int>(x), spec + 'c');
        return run(x, spec + "ll" + conv);
    }
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
        double x = std::holds_alternative<double>(v)          ? std::get<double>(v)
                   : std::holds_alternative<std::int64_t>(v)  ? static_cast<double>(std::get<std::int64_t>(v))
                   : std::holds_alternative<std::uint64_t>(v) ? static_cast<double>(std::get<std::uint64_t>(v))
                                                              : std::atof(std::get<std::string>(v).c_str());
        return run(x, spec + conv);
    }
    // Any other letter prints the text through %s, so width and precision still apply: "%.3s" of
    // "abcdef" gives "abc", and "%5@" becomes "%5s".
    default: {  // s, @
        std::string text = textOf(a);
        return run(text.c_str(), spec + 's');
    }
    }
}

}  // namespace

std::string formatList(std::string_view fmt, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        size_t j = i + 1;
        std::string spec = "%";
        while (j < fmt.size() && std::string_view("-+ #0").find(fmt[j]) != std::string_view::npos) spec += fmt[j++];
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') spec += fmt[j++];
        if (j < fmt.size() && fmt[j] == '.') {
            spec += fmt[j++];
            while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') spec += fmt[j++];
        }
        while (j < fmt.size() && std::string_view("hlqzjtL").find(fmt[j]) != std::string_view::npos) ++j;
        // A directive cut off by the end of the format is copied as it stands.
        if (j >= fmt.size()) {
            out += fmt.substr(i);
            break;
        }
        char conv = fmt[j];
        // "%%" prints one percent sign and uses no argument.
        if (conv == '%') {
            out += '%';
        } else if (next == args.end()) {
            out += fmt.substr(i, j - i + 1);  // no argument: keep the directive as written
        } else {
            out += printfOne(spec, conv, *next++);
        }
        // The loop's ++i then moves past the conversion letter.
        i = j;
    }
    return out;
}

}  // namespace platform
