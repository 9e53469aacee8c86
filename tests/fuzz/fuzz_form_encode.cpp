// A request's arguments, any bytes (pairs separated by 0xFF, key and value by 0xFE), encoded as
// the request layer sends them (HttpClient::formEncode). The body holds only unreserved
// characters, percent escapes, "=" and "&"; it decodes back to exactly the arguments, in the
// map's order.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/HttpClient.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Takes upper- and lower-case hex digits, returning their value 0 to 15, or -1 for any other byte.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The letters, digits and "-._~" are the bytes that may appear unescaped.
bool unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Undoes the percent-encoding and traps on a byte that is neither unreserved nor '%', or on a '%'
// without two hex digits after it. "%41" gives 4×16+1 = 65, 'A'. A '+' traps, so the encoder may
// not write a space as '+'.
std::string decoded(std::string_view escaped) {
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            check(unreserved(escaped[i]));
            out += escaped[i];
            continue;
        }
        // Both digits must lie inside the text, so a "%4" at the end traps.
        check(i + 2 < escaped.size());
        const int high = hexDigit(escaped[i + 1]), low = hexDigit(escaped[i + 2]);
        check(high >= 0 && low >= 0);
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> arguments;
    // The loop also runs when start equals the size. So empty input, or input ending in 0xFF, adds
    // one more empty pair, and no bytes at all give the single argument "" = "".
    for (std::size_t start = 0; start <= input.size();) {
        std::size_t stop = input.find('\xFF', start);
        if (stop == std::string_view::npos) stop = input.size();
        const std::string_view pair = input.substr(start, stop - start);
        const std::size_t split = pair.find('\xFE');
        // A pair without 0xFE becomes a key with an empty value, and a repeated key keeps its last
        // value because operator[] overwrites it.
        arguments[std::string(pair.substr(0, split))] =
            split == std::string_view::npos ? std::string() : std::string(pair.substr(split + 1));
        start = stop + 1;
    }

    const std::string body = platform::HttpClient::formEncode(arguments);
    if (body.empty()) return 0;  // no libcurl: nothing is encoded (and every post fails)

    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t start = 0; start <= body.size();) {
        std::size_t stop = body.find('&', start);
        if (stop == std::string::npos) stop = body.size();
        const std::string_view pair = std::string_view(body).substr(start, stop - start);
        const std::size_t equals = pair.find('=');
        // Every pair in the body needs an '=', even when its value is empty. Splitting at the
        // first '=' relies on any '=' inside keys and values being escaped.
        check(equals != std::string_view::npos);
        pairs.emplace_back(decoded(pair.substr(0, equals)), decoded(pair.substr(equals + 1)));
        start = stop + 1;
    }
    check(pairs.size() == arguments.size());
    std::size_t i = 0;
    // std::map walks its keys in sorted byte order, so the encoder must send them in that order:
    // the input "b\xFE1\xFFa" must encode as a first and then b=1.
    for (const auto& [key, value] : arguments) {
        check(pairs[i].first == key && pairs[i].second == value);
        ++i;
    }
    return 0;
}
