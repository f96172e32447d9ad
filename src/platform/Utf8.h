// Cutting texts to a byte limit without splitting a UTF-8 character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace marvek {

// The length of the longest prefix of text within maxBytes that does not end inside a UTF-8
// character. Text that is not UTF-8 at the cut (more than three continuation bytes in a row) is
// cut at maxBytes, as bytes.
std::size_t Utf8CutLength(std::string_view text, std::size_t maxBytes);
// That prefix.
std::string CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace marvek
