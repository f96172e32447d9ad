// Cutting texts to a byte limit without splitting a UTF-8 character, and reading texts that may
// be Latin-1 (PGN's own character set) as UTF-8.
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

// The length of the longest prefix of text that is well-formed UTF-8.
std::size_t ValidUtf8Length(std::string_view text);
// Text as UTF-8: well-formed UTF-8 stays (a last character cut in half by a fixed-width field
// is dropped); anything else is read as Latin-1.
std::string AsUtf8(std::string_view text);
// Upper case for comparing names: ASCII and the Latin-1 letters (à-þ as À-Þ), in UTF-8.
std::string UpperNameUtf8(std::string_view utf8);

} // namespace marvek
