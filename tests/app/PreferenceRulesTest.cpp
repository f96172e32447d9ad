/*
 * Tests the rules that check and convert preference values. Three pure helpers are tested
 * directly: the check on the five piece letters, the mapping between promotion letters and piece
 * numbers, and the mapping between track-bar positions and sliding speeds. `SetPreference` is
 * tested by name and text on a fresh factory record. It either stores a normalised value, which
 * `PreferenceText` reads back, or refuses and leaves every byte of the record unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/app/PreferenceRules.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"

namespace marvek {
namespace {

// `PieceLettersProblem` returns 0 for five distinct, non-blank letters, and otherwise the number
// of the message to show. A letter made of a single space counts as blank, the same as an empty
// one.
TEST(PreferenceRules, PieceLetters) {
    struct TCase {
        // The letters are in the order king, queen, rook, bishop, knight, the same order the
        // "PieceLetters" setting uses.
        std::array<std::string, 5> itsLetters;
        int itsProblem;
    };
    const TCase cases[] = {
        {{"K", "Q", "R", "B", "N"}, 0},
        {{"K", "D", "T", "L", "S"}, 0},
        {{"K", "Q", "R", "B", "B"}, kMsgPieceLettersNotUnique},
        {{"K", "Q", "K", "B", "N"}, kMsgPieceLettersNotUnique},
        {{"K", "", "R", "B", "N"}, kMsgPieceLettersBlank},
        {{"K", "Q", "R", "B", " "}, kMsgPieceLettersBlank},
        {{"", "", "R", "B", "N"}, kMsgPieceLettersBlank}, // blank is reported before equal
    };
    // Streaming all five letters makes a failing expectation name its own case.
    for (const TCase& c : cases)
        EXPECT_EQ(PieceLettersProblem(c.itsLetters), c.itsProblem)
            << c.itsLetters[0] << c.itsLetters[1] << c.itsLetters[2] << c.itsLetters[3] << c.itsLetters[4];
}

// With the letters passed in the order queen, rook, bishop, knight, the pieces are numbered 5, 4,
// 3 and 2. `PromotionLetter` maps a number back to its letter.
TEST(PreferenceRules, PromotionPieceByLetter) {
    EXPECT_EQ(PromotionPieceFor('Q', 'Q', 'R', 'B', 'N'), 5);
    EXPECT_EQ(PromotionPieceFor('R', 'Q', 'R', 'B', 'N'), 4);
    EXPECT_EQ(PromotionPieceFor('B', 'Q', 'R', 'B', 'N'), 3);
    EXPECT_EQ(PromotionPieceFor('N', 'Q', 'R', 'B', 'N'), 2);
    // A letter that matches none of the four falls back to 5, the queen's number.
    EXPECT_EQ(PromotionPieceFor('X', 'Q', 'R', 'B', 'N'), 5);
    EXPECT_EQ(PromotionPieceFor('S', 'D', 'T', 'S', 'S'), 2); // the last match wins
    EXPECT_EQ(PromotionLetter(2, 'D', 'T', 'L', 'S'), 'S');
    EXPECT_EQ(PromotionLetter(4, 'D', 'T', 'L', 'S'), 'T');
    // Number 6 is not one of the four, and it yields the queen's letter.
    EXPECT_EQ(PromotionLetter(6, 'D', 'T', 'L', 'S'), 'D');
}

// Each position from 1 up gives 100 per step, so 9 gives 900. Position 0 gives 50, and
// `kSlidingLastPosition` gives 0. Going back, 0 and any speed of 5000 or more land on the last
// position.
TEST(PreferenceRules, SlidingPieceSpeedTrackBar) {
    EXPECT_EQ(SlidingSpeedForPosition(0), 50);
    EXPECT_EQ(SlidingSpeedForPosition(9), 900);
    EXPECT_EQ(SlidingSpeedForPosition(kSlidingLastPosition), 0);
    EXPECT_EQ(SlidingPositionForSpeed(900), 9);
    EXPECT_EQ(SlidingPositionForSpeed(50), 0);
    EXPECT_EQ(SlidingPositionForSpeed(0), kSlidingLastPosition);
    EXPECT_EQ(SlidingPositionForSpeed(5001), kSlidingLastPosition);
    EXPECT_EQ(SlidingPositionForSpeed(5000), kSlidingLastPosition);
}

// Each case starts from factory settings. Names match regardless of case. Values are normalised
// before storing: "off" becomes "no" and "+199" becomes "199". A promotion letter becomes its
// piece number, and an unknown letter becomes 5. A path without a trailing slash gains one, while
// an empty path stays empty.
TEST(PreferenceRules, SetPreferenceAcceptsWhatTheDialogAccepts) {
    struct TCase {
        const char* itsName;
        const char* itsValue;
        // This is the exact name the field is registered under, which may differ in case from the
        // name typed in itsName.
        const char* itsShownName;
        const char* itsStored;
    };
    const TCase cases[] = {
        {"DatabaseSafety", "yes", "DatabaseSafety", "yes"},
        {"databasesafety", "off", "DatabaseSafety", "no"},
        {"SortCandidates", "2", "SortCandidates", "2"},
        {"VariationStartsMove", "+199", "VariationStartsMove", "199"},
        {"LanguageOffset", "-1000", "LanguageOffset", "-1000"},
        {"WhiteLetter", "B", "WhiteLetter", "B"},
        {"QueenLetter", "D", "QueenLetter", "D"},
        {"PromotionPiece", "R", "PromotionPiece", "4"},
        {"PromotionPiece", "x", "PromotionPiece", "5"},
        {"PromotionPiece", "3", "PromotionPiece", "3"},
        {"Analyst1Path", "/analysis", "Analyst1Path", "/analysis/"},
        {"Analyst2Path", "", "Analyst2Path", ""},
        {"BooksFolder", "/books/", "BooksFolder", "/books/"},
        {"TextExportExtension", "PGN", "TextExportExtension", "PGN"},
        {"WinboardStartupCommand20", "hard", "WinboardStartupCommand20", "hard"},
        {"TrainingInARowToComplete2", "99", "TrainingInARowToComplete2", "99"},
    };
    for (const TCase& c : cases) {
        TSettings settings;
        settings.FactorySettings();
        TPreferenceResult result = SetPreference(settings, c.itsName, c.itsValue);
        EXPECT_TRUE(result.itsOk) << c.itsName << " " << result.itsProblem;
        // Looking the field up by its registered name shows that a case-insensitive name reached
        // the same field.
        const TSettingField* field = FindSettingField(c.itsShownName);
        ASSERT_NE(field, nullptr) << c.itsShownName;
        EXPECT_EQ(PreferenceText(settings, *field), c.itsStored) << c.itsName << " " << c.itsValue;
    }
}

// A refusal returns itsOk false. For piece-letter problems it also returns their message number.
// Every other refusal returns number 0 with a non-empty problem text. The cases cover four
// letters, a two-character letter, a space, out-of-range and non-numeric numbers, a 71-character
// folder, a line break and an unknown name.
TEST(PreferenceRules, SetPreferenceRefusesAndChangesNothing) {
    struct TCase {
        const char* itsName;
        std::string itsValue;
        int itsMessageNr;
    };
    const TCase cases[] = {
        {"BishopLetter", "N", kMsgPieceLettersNotUnique},
        {"KingLetter", "", kMsgPieceLettersBlank},
        {"PieceLetters", "KQRBB", kMsgPieceLettersNotUnique},
        {"PieceLetters", "KQ BN", kMsgPieceLettersBlank},
        {"PieceLetters", "KQRB", 0},
        {"KingLetter", "KK", 0},
        {"WhiteLetter", " ", 0},
        {"SortCandidates", "3", 0},
        {"SortCandidates", "two", 0},
        {"TextExportStartMove", "0", 0},
        {"TabsLeftOfMoves", "100", 0},
        {"DiagramFontType", "10", 0},
        {"TrainingComputerPlays0", "4", 0},
        {"ShowHints", "maybe", 0},
        {"BooksFolder", std::string(71, 'b'), 0},
        {"PgnExportRound", "123", 0},
        {"TextExportBeforeMoves", "two\nlines", 0},
        {"NoSuchSetting", "1", 0},
    };
    for (const TCase& c : cases) {
        TSettings settings;
        settings.FactorySettings();
        // The copy made before the call lets the test compare the whole record byte for byte
        // afterwards.
        TSettings before = settings;
        TPreferenceResult result = SetPreference(settings, c.itsName, c.itsValue);
        EXPECT_FALSE(result.itsOk) << c.itsName << " " << c.itsValue;
        EXPECT_EQ(result.itsMessageNr, c.itsMessageNr) << c.itsName << " " << c.itsValue;
        if (c.itsMessageNr == 0) {
            EXPECT_FALSE(result.itsProblem.empty()) << c.itsName;
        }
        EXPECT_EQ(settings.Bytes(), before.Bytes()) << c.itsName << " " << c.itsValue;
    }
}

// "PieceLetters" sets all five letters together and checks them as one set. Swapping bishop and
// knight in one step therefore passes, even though setting them one at a time would pass through a
// duplicate. A stop move below the start is raised to the start. For example, start 20 with stop
// 10 leaves the stop at 20, and moving the start to 30 carries the stop to 30.
TEST(PreferenceRules, LettersChangeAsASetAndTheStopMoveFollowsTheStart) {
    TSettings settings;
    settings.FactorySettings();
    EXPECT_TRUE(SetPreference(settings, "PieceLetters", "KDTLS").itsOk);
    EXPECT_EQ(settings.QueenLetter(), 'D');
    EXPECT_EQ(settings.KnightLetter(), 'S');
    // Swapping two letters is one step as a set.
    EXPECT_TRUE(SetPreference(settings, "PieceLetters", "KDTSL").itsOk);
    EXPECT_EQ(settings.BishopLetter(), 'S');

    ASSERT_TRUE(SetPreference(settings, "TextExportStartMove", "20").itsOk);
    ASSERT_TRUE(SetPreference(settings, "TextExportStopMove", "10").itsOk);
    EXPECT_EQ(settings.TextExportStopMove(), 20);
    ASSERT_TRUE(SetPreference(settings, "TextExportStartMove", "30").itsOk);
    EXPECT_EQ(settings.TextExportStopMove(), 30);
}

} // namespace
} // namespace marvek
