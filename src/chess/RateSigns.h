// The signs of the rates, one table for every window, export and the command line.
#pragma once

#include <string_view>

namespace marvek {

// Rate codes run 0 (White wins) .. 8 (Black wins), 9 is none and 10 a further sign. The chess font
// names them by the letters "i".."q", "r" and "g". The slight-advantage signs U+2A72 and U+2A71
// are missing from the fonts a desktop usually has, so they are written "+=" and "=+", as players
// write them by hand; the others are in every common font.
std::string_view RateSign(int rate);
// The sign of a chess-font letter; "" for "r" (none) and for anything else.
std::string_view RateSignOfLetter(char letter);

} // namespace marvek
