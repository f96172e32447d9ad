// UTF-8-safe cuts.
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

} // namespace marvek
