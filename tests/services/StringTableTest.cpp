/*
 * Checks the message table: the built-in table passes its own check, chosen numbers map to exact
 * texts, and a missing number gives a "Could not load message N" fallback. It also checks that a
 * process-wide language offset shifts every lookup, including the dialogs that ShowInformation
 * raises through a recording user interface. TearDown puts the offset back to 0 because the offset
 * is shared state, and a test that leaves it moved would change the lookups of every later test.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/services/StringTable.h"
#include "src/services/UserInterface.h"
#include "tests/support/RecordingUserInterface.h"

namespace marvek {
namespace {

using testsupport::TRecordingUserInterface;

class StringTableTest : public ::testing::Test {
protected:
    void TearDown() override { SetLanguageOffset(0); }
};

TEST_F(StringTableTest, BuiltInTableIsWellFormed) {
    EXPECT_TRUE(StringTableProblems(BuiltInStringTable()).empty());
    // Six lines are fed in and only the count of problems is checked, not which lines are
    // reported. They are a comment line, a blank line, the number 12 used twice, a line without a
    // tab and a negative number.
    EXPECT_EQ(StringTableProblems("# comment\n\n12\tx\n12\ty\nno tab\n-3\tneg\n").size(), 3u);
}

TEST_F(StringTableTest, TextsAreKeptExactly) {
    struct TCase {
        int itsNumber;
        const char* itsText;
    };
    // Each case goes through both FindString, which gives a pointer, and LoadMessage, which gives
    // a string, so the two lookups must agree on every listed number.
    const TCase cases[] = {
        {16, "There are no named positions in this book."},
        {182, "Not enough disk space."},
        {196, "CBook.DeleteBoardName() - BTFindKey had an IsamError. (1)"},
        {374, "K"},
        {426, "TXT"},
        {430, "There was not enough RAM memory to start Marvek's database engine. (1)"},
        {453, "Piece letters cannot be left blank."},
        {454, "Each piece letter must be unique."},
        {632, "Could not find the engine in %s. (%d)"},
        {716, "Linares double border w/ algebraic hints"},
        {777, "Merida double border w/ algebraic hints"},
        {832, "Are you sure you want to replace it?"},
        {1028, "Alt+F4"},
        {1066, ""}, // a menu item without a shortcut is an empty entry, not a missing one
        {1704, "Loading Book..."},
        {1902, "Help"},
    };
    for (const TCase& c : cases) {
        const std::string* text = FindString(c.itsNumber);
        ASSERT_NE(text, nullptr) << c.itsNumber;
        EXPECT_EQ(*text, c.itsText) << c.itsNumber;
        EXPECT_EQ(LoadMessage(c.itsNumber), c.itsText) << c.itsNumber;
    }
    // Every menu, menu item (caption and shortcut) and toolbar hint the main window asks for.
    for (int n : {1000, 1050, 1200, 1350, 1400}) EXPECT_NE(FindString(n), nullptr) << n;
    // For each listed caption number n, its shortcut n + 1 must also exist. For example, 1065
    // needs 1066, the empty shortcut entry from the cases above, which must be present even though
    // its text is empty.
    for (int n :
         {1001, 1003, 1005, 1027, 1051, 1053, 1055, 1065, 1351, 1353, 1355, 1357, 1401, 1403, 1405, 1407}) {
        EXPECT_NE(FindString(n), nullptr) << n;
        EXPECT_NE(FindString(n + 1), nullptr) << n + 1;
    }
    // The range 1700 to 1704 is inclusive, so it ends with 1704, "Loading Book...".
    for (int n = 1700; n <= 1704; ++n) EXPECT_NE(FindString(n), nullptr) << n;
}

TEST_F(StringTableTest, MissingEntriesShowTheirFallback) {
    // Entry 473 is absent, so FindString returns null and LoadMessage formats the fallback with
    // the requested number, even for a number as large as 99999.
    EXPECT_EQ(FindString(473), nullptr);
    EXPECT_EQ(LoadMessage(473), "Could not load message 473");
    EXPECT_EQ(LoadMessage(99999), "Could not load message 99999");
}

TEST_F(StringTableTest, TheLanguageOffsetMovesEveryLookup) {
    // The offset is added before the lookup, so 453 reads entry 454. Then 472 reads 473, which is
    // missing, and the fallback names 473, the shifted number rather than the one passed.
    SetLanguageOffset(1);
    EXPECT_EQ(LoadMessage(453), "Each piece letter must be unique."); // 454
    EXPECT_EQ(LoadMessage(472), "Could not load message 473");
    SetLanguageOffset(-1);
    // A negative offset works the same way: 1901 reads entry 1900.
    EXPECT_EQ(LoadMessage(1901), "OK");
}

TEST_F(StringTableTest, ShowInformationShowsTheTextOfBothNumbers) {
    TRecordingUserInterface ui;
    // The first number gives the title and the second gives the text. A title number of 0 yields
    // an empty title, as the second dialog shows.
    ShowInformation(830, 182);
    ShowInformation(0, 473);
    SetLanguageOffset(1);
    // ShowInformation goes through the same offset, so 453 shows the text of 454.
    ShowInformation(0, 453);
    ASSERT_EQ(ui.itsShown.size(), 3u);
    EXPECT_EQ(ui.itsShown[0].itsKind, "information");
    EXPECT_EQ(ui.itsShown[0].itsTitle, "Caution");
    EXPECT_EQ(ui.itsShown[0].itsText, "Not enough disk space.");
    EXPECT_EQ(ui.itsShown[1].itsTitle, "");
    EXPECT_EQ(ui.itsShown[1].itsText, "Could not load message 473");
    EXPECT_EQ(ui.itsShown[2].itsText, "Each piece letter must be unique.");
}

} // namespace
} // namespace marvek
