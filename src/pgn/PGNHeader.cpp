/*
 * Converts between result codes, the texts written for them and the Informant rates of game ends,
 * and tells whether a Variant tag names plain chess; the code-indexed text table serves both
 * directions.
 */
#include "src/pgn/PGNHeader.h"

#include <algorithm>
#include <cctype>

namespace marvek {

namespace {
// Entry n is the text of code n, so the order follows the constants 0 to 3.
constexpr std::string_view kResultTexts[] = {"*", "1-0", "0-1", "1/2-1/2"};
} // namespace

std::string_view ResultText(int code) {
    // Out-of-range codes, such as ResultCode's -1, never index the table.
    return code >= kResultUnknown && code <= kResultDraw ? kResultTexts[code] : kResultTexts[0];
}

int ResultCode(std::string_view text) {
    for (int code = kResultUnknown; code <= kResultDraw; ++code)
        if (kResultTexts[code] == text) return code;
    return -1;
}

int ResultCodeOfTag(std::string_view value) {
    // Old files write the half as the one-half sign of code page 437.
    static constexpr std::string_view kDraws[] = {"draw",      "1/2-1/2", "1/2",       "(draw)",
                                                  "(1/2-1/2)", "(1/2)",   "\xAB-\xAB", "(\xAB-\xAB)"};
    for (std::string_view draw : kDraws)
        if (value == draw) return kResultDraw;
    // Matches are exact, letter case included: "Draw" or "1-0 " give 0.
    if (value == "1-0" || value == "(1-0)") return kResultWhiteWins;
    if (value == "0-1" || value == "(0-1)") return kResultBlackWins;
    return kResultUnknown;
}

int ResultRate(int code) {
    switch (code) {
    case kResultWhiteWins: return 0;
    case kResultBlackWins: return 8;
    case kResultDraw: return 3;
    // Unknown and out-of-range codes alike give 9.
    default: return 9;
    }
}

bool IsOtherVariant(const TPGNHeader& header) {
    // Lower-cased on a copy, so "Standard" counts as plain chess; so does an empty tag.
    std::string variant = header.itsVariant;
    std::transform(variant.begin(), variant.end(), variant.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // What programs write for plain chess, a set-up position of it included.
    static constexpr std::string_view kStandard[] = {"",       "standard",      "chess",
                                                     "normal", "from position", "orthodox"};
    return std::find(std::begin(kStandard), std::end(kStandard), variant) == std::end(kStandard);
}

} // namespace marvek
