/*
 * Parses the leading hexadecimal number of a text into an unsigned 32-bit value, with two local
 * helpers that each classify one character.
 */
#include "platform/foundation/Scanner.h"

namespace platform {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

bool scanHexInt(std::string_view text, std::uint32_t* result) {
    size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    // The prefix is skipped only when a hex digit follows it, so "0x" alone or "0xg" reads just
    // the leading 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        hexDigit(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    bool overflow = false;
    size_t start = i;
    for (; i < text.size(); ++i) {
        int d = hexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
        // Clamping keeps value times 16 plus one digit within 64 bits however many digits follow;
        // "100000000" reads as 0xFFFFFFFF.
        if (value > 0xFFFFFFFFull) {
            overflow = true;
            value = 0xFFFFFFFFull;
        }
    }
    if (i == start) return false;
    if (result) *result = overflow ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
    return true;
}

}  // namespace platform
