/*
 * Small byte-level text helpers: trimming, ASCII lowercasing, and Base64 encoding and decoding
 * over one shared 64-character alphabet in which a character's index is its 6-bit value.
 */
#include "platform/foundation/Text.h"

#include <algorithm>

namespace platform {

namespace {

constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

std::string_view trimmed(std::string_view text, std::string_view blanks) {
    const std::size_t first = text.find_first_not_of(blanks);
    // An empty text, or one made only of blanks, gives an empty view.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string asciiLowercase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

std::string base64Encoded(std::string_view bytes) {
    std::string out;
    // Each group of up to three bytes becomes four characters, rounded up: 4 bytes reserve 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])); };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - i);
        const std::uint32_t group = (at(i) << 16) | (left > 1 ? at(i + 1) << 8 : 0) | (left > 2 ? at(i + 2) : 0);
        // A group of `left` bytes yields left + 1 characters and '=' for the rest; the single byte
        // 0x4D gives "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= left ? kBase64Alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::vector<std::uint8_t> base64Decoded(std::string_view text) {
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const std::size_t value = kBase64Alphabet.find(c);
        if (value == std::string_view::npos) continue;
        // Only the low `bits` bits are still unread, so the high bits that the 32-bit shift drops
        // never matter.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

}  // namespace platform
