// Cuts that keep UTF-8 characters whole, and texts that may be Latin-1 read as UTF-8.
#include <gtest/gtest.h>

#include "src/platform/Utf8.h"

namespace marvek {
namespace {

TEST(Utf8Test, CutsKeepCharactersWhole) {
    const std::string text = "Ólafsson"; // Ó is two bytes
    EXPECT_EQ(CutUtf8(text, 1), "");
    EXPECT_EQ(CutUtf8(text, 2), "\xC3\x93");
    EXPECT_EQ(CutUtf8("abc", 10), "abc");
}

TEST(Utf8Test, NamesThatAreNoUtf8AreReadAsLatin1) {
    struct TCase {
        std::string itsText;
        std::string itsUtf8;
    };
    const TCase cases[] = {
        {"Tal, M", "Tal, M"},
        {"\xC3\x93lafsson", "\xC3\x93lafsson"}, // UTF-8 stays
        {"\xD3lafsson", "\xC3\x93lafsson"},     // Latin-1 Ó
        {"J\xFCrgen M\xFCller", "J\xC3\xBCrgen M\xC3\xBCller"},
        {"Caf\xC3", "Caf"},                           // a character cut by a fixed-width field
        {"\xE2\x82", ""},                             // "€" cut in half
        {"\xC0\x80", "\xC3\x80\xC2\x80"},             // an overlong form is no UTF-8
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"}, // nor is a surrogate
    };
    for (const TCase& c : cases) EXPECT_EQ(AsUtf8(c.itsText), c.itsUtf8) << c.itsText;
    EXPECT_EQ(ValidUtf8Length("ab\xFF"), 2u);
    EXPECT_EQ(UpperNameUtf8("\xC3\xB3lafsson \xC3\xB7 \xC3\xBF"), "\xC3\x93LAFSSON \xC3\xB7 \xC3\xBF");
}

} // namespace
} // namespace marvek
