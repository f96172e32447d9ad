// The one table of rate signs.
#include "src/chess/RateSigns.h"

namespace marvek {

namespace {

constexpr std::string_view kSigns[] = {"+\u2212",  "\u00B1", "+=",     "=",      "\u221E",
                                       "=/\u221E", "=+",     "\u2213", "\u2212+"};
constexpr int kRateNoneCode = 9;
constexpr int kRateFurtherCode = 10;

} // namespace

std::string_view RateSign(int rate) {
    // Codes 0..8 index the table directly; 9, which is none, and any other value give empty text.
    if (rate >= 0 && rate <= 8) return kSigns[rate];
    if (rate == kRateFurtherCode) return "\u25CB";
    return {};
}

std::string_view RateSignOfLetter(char letter) {
    // The letters i..q stand for codes 0..8, so k gives code 2, which is +=; r and all others fall
    // to none.
    if (letter >= 'i' && letter <= 'q') return RateSign(letter - 'i');
    if (letter == 'g') return RateSign(kRateFurtherCode);
    return RateSign(kRateNoneCode);
}

} // namespace marvek
