// UTF-8-safe cuts, and Latin-1 read as UTF-8.
#include "src/platform/Utf8.h"

#include <cstdint>

namespace marvek {

namespace {

bool IsContinuation(char c) {
    return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

} // namespace

std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    // text[maxBytes] is the first byte cut off; while it continues a character, that character
    // started before the cut and goes too.
    std::size_t length = maxBytes;
    std::size_t back = 0;
    while (length > 0 && back < 3 && IsContinuation(text[length])) {
        --length;
        ++back;
    }
    if (IsContinuation(text[length])) return maxBytes;
    return length;
}

std::string CutUtf8(std::string_view text, std::size_t maxBytes) {
    return std::string(text.substr(0, Utf8CutLength(text, maxBytes)));
}

std::size_t ValidUtf8Length(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        std::uint32_t least = 0; // the smallest code point of that length: no overlong forms
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            least = 0x10000;
        } else {
            return i;
        }
        if (i + length > text.size()) return i;
        std::uint32_t code = lead & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) {
            if (!IsContinuation(text[i + k])) return i;
            code = code << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3Fu);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return i;
}

std::string AsUtf8(std::string_view text) {
    const std::size_t valid = ValidUtf8Length(text);
    if (valid == text.size()) return std::string(text);
    // A character cut at the end: what is left of it starts with a lead byte and is short.
    const std::size_t rest = text.size() - valid;
    const auto lead = static_cast<std::uint8_t>(text[valid]);
    bool cutAtTheEnd = rest < 4 && lead >= 0xC2 && lead <= 0xF4;
    for (std::size_t k = valid + 1; cutAtTheEnd && k < text.size(); ++k)
        cutAtTheEnd = IsContinuation(text[k]);
    if (cutAtTheEnd && rest < (lead >= 0xF0 ? 4u : lead >= 0xE0 ? 3u : 2u))
        return std::string(text.substr(0, valid));
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xC0 | byte >> 6));
            out.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string UpperNameUtf8(std::string_view utf8) {
    std::string out(utf8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(out[i]);
        if (byte >= 'a' && byte <= 'z') {
            out[i] = char(byte - 'a' + 'A');
        } else if (byte == 0xC3 && i + 1 < out.size()) {
            // U+00E0..U+00FE are the small letters of U+00C0..U+00DE; U+00F7 is the division sign.
            const auto next = static_cast<std::uint8_t>(out[i + 1]);
            if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = char(next - 0x20);
            ++i;
        }
    }
    return out;
}

} // namespace marvek
