// Tests of TPreferencesEditor: what the preferences dialog's OK button does with the record.
#include <gtest/gtest.h>

#include <string>

#include "src/app/PreferenceRules.h"
#include "src/app/PreferencesEditor.h"
#include "src/platform/SettingsStore.h"
#include "src/services/MessageNumbers.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek {
namespace {

using testsupport::ReadWholeFile;
using testsupport::TRecordingUserInterface;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

// Copies the record's `kSize` bytes into a string. Whole records can then be compared with each
// other and with the contents of the saved settings file.
std::string Bytes(const TSettings& settings) {
    return std::string(reinterpret_cast<const char*>(settings.Bytes().data()), TSettings::kSize);
}

// Every test gets its own home, program folder and settings store, and a user who is recorded.
class PreferencesEditorTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the scratch folder exists before the three
    // environment variables are pointed into it. Any saving during a test therefore lands inside
    // that folder.
    TScratchFolder itsScratch;
    TScopedEnvironment itsHome{"HOME", itsScratch / "home"};
    TScopedEnvironment itsProgram{"MARVEK_HOME", itsScratch / "program"};
    TScopedEnvironment itsConfig{"XDG_CONFIG_HOME", itsScratch / "config"};
    TRecordingUserInterface itsUser;
    TSettings itsSettings;
    TPreferencesEditor itsEditor;

    // Each test starts with the editor's values loaded from a factory record.
    void SetUp() override {
        itsSettings.FactorySettings();
        itsEditor.Load(itsSettings);
    }
    // `SetLanguageOffset` is reset after every test. Without this, an offset applied in one test
    // would change the text `LoadMessage` returns in the next, and the literal message comparisons
    // would fail.
    void TearDown() override { SetLanguageOffset(0); }

    TPreferenceValues& Values() { return itsEditor.Values(); }
    std::string Letters() const {
        const TSettings& s = itsSettings;
        return {s.KingLetter(), s.QueenLetter(), s.RookLetter(), s.BishopLetter(), s.KnightLetter()};
    }
};

TEST_F(PreferencesEditorTest, LoadingAndApplyingLeavesTheRecordAsItWas) {
    // A record far from the factory values, in every form the dialog shows differently.
    TSettings& s = itsSettings;
    // Every setting here is shown by the dialog in a different form from how it is stored: as a
    // letter, a track-bar position, a font description or a folder.
    s.SetQueenLetter('D');
    s.SetRookLetter('T');
    s.SetBishopLetter('L');
    s.SetKnightLetter('S');
    s.SetWhiteLetter('w');
    s.SetPromotionPiece(3);
    s.SetSlidingPieceSpeed(1400);
    s.SetSortCandidates(2);
    s.SetDatabaseSafety(true);
    s.SetCommentFontName("DejaVu Serif");
    s.SetCommentFontStyle(kFontBold | kFontStrikeOut);
    s.SetCandidateFontColour(0x00FF00);
    s.SetTextExportStartMove(12);
    s.SetTextExportStopMove(40);
    s.SetDiagramFontType(3);
    s.SetBooksFolder("/books/here/");
    s.SetAnalyst1Path("/analysis/");
    const std::string before = Bytes(s);

    itsEditor.Load(s);
    // Piece 3 is the bishop, and with the letters D T L S the bishop's letter is "L".
    EXPECT_EQ(Values().itsPromotionLetter, "L");
    // A stored speed of 1400 is shown as position 14, at 100 per step.
    EXPECT_EQ(Values().itsSlidingPosition, 14);
    // The fields are name, size, style and colour. The size 12 and the colour 0 come from factory
    // settings, because this test does not set them.
    EXPECT_EQ(Values().itsCommentFont, (TFontDescription{"DejaVu Serif", 12, kFontBold | kFontStrikeOut, 0}));
    EXPECT_TRUE(itsEditor.Apply(s));
    EXPECT_EQ(Bytes(s), before);
    // A round trip with nothing changed must ask the user nothing and show no message.
    EXPECT_TRUE(itsUser.itsShown.empty());
}

TEST_F(PreferencesEditorTest, EveryValueIsTaken) {
    TPreferenceValues& v = Values();
    v.itsQueenLetter = "D";
    v.itsPromotionLetter = "D"; // read with the new letters: the queen
    v.itsBlackLetter = "S";
    v.itsAskForPromotionPiece = false;
    v.itsVariationStartsMove = 199;
    v.itsCandidateFont = {"DejaVu Sans", 30, kFontItalic, 0x123456};
    v.itsKnightFigurine = 7;
    v.itsUseFigurines = true;
    v.itsExportMoveNumbers = 0;
    v.itsReturnsAfterDiagram = 99;
    // The record keeps at most 70 characters of the folder, so these 80 are cut to 70.
    // `SetPreference`, by contrast, refuses 71 characters outright.
    v.itsBookPath = std::string(80, 'b');
    // A trailing slash is added to a non-empty path, so "/first" is stored as "/first/". The empty
    // second path is left empty.
    v.itsAnalyst1Path = "/first";
    v.itsAnalyst2Path = "";
    EXPECT_TRUE(itsEditor.Apply(itsSettings));

    const TSettings& s = itsSettings;
    EXPECT_EQ(Letters(), "KDRBN");
    // Piece number 5 comes from the promotion letter "D" matching the new queen letter.
    EXPECT_EQ(s.PromotionPiece(), 5);
    EXPECT_EQ(s.BlackLetter(), 'S');
    EXPECT_FALSE(s.AskForPromotionPiece());
    EXPECT_EQ(s.VariationStartsMove(), 199);
    EXPECT_EQ(s.CandidateFontName(), "DejaVu Sans");
    EXPECT_EQ(s.CandidateFontSize(), 30);
    EXPECT_EQ(s.CandidateFontStyle(), kFontItalic);
    EXPECT_EQ(s.CandidateFontColour(), 0x123456);
    EXPECT_EQ(s.KnightFigurine(), 7);
    EXPECT_TRUE(s.UseFigurines());
    EXPECT_EQ(s.TextExportMoveNumbers(), 0);
    EXPECT_EQ(s.ReturnsAfterDiagram(), 99);
    EXPECT_EQ(s.BooksFolder(), std::string(70, 'b'));
    EXPECT_EQ(s.Analyst1Path(), "/first/");
    EXPECT_EQ(s.Analyst2Path(), "");
}

TEST_F(PreferencesEditorTest, BadPieceLettersAreRefusedAndTheRestIsTaken) {
    struct TCase {
        const char* itsLetters;
        int itsMessage;
    };
    const TCase cases[] = {
        {"KQRBB", kMsgPieceLettersNotUnique},
        {"KQ BN", kMsgPieceLettersBlank},
        {"KQRB", kMsgPieceLettersBlank}, // the knight's box left empty
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsLetters);
        itsUser.itsShown.clear();
        itsSettings.FactorySettings();
        itsEditor.Load(itsSettings);
        std::string typed = c.itsLetters;
        TPreferenceValues& v = Values();
        std::string* boxes[] = {&v.itsKingLetter, &v.itsQueenLetter, &v.itsRookLetter, &v.itsBishopLetter,
                                &v.itsKnightLetter};
        // Each typed character fills one box in king-to-knight order, and any box past the typed
        // length is left empty. For example, "KQRB" leaves the knight's box empty.
        for (size_t i = 0; i < 5; ++i) *boxes[i] = i < typed.size() ? typed.substr(i, 1) : "";
        v.itsSortCandidatesBy = 2;
        v.itsDatabaseSafety = true;
        v.itsWhiteLetter = "H";

        // Apply still returns true here. The bad letters are reported to the user and left as they
        // were, while every other value is applied.
        EXPECT_TRUE(itsEditor.Apply(itsSettings));
        EXPECT_EQ(Letters(), "KQRBN");
        ASSERT_EQ(itsUser.itsShown.size(), 1u);
        EXPECT_EQ(itsUser.itsShown[0].itsKind, "information");
        // Only one message, of kind "information", is shown for each case.
        EXPECT_EQ(itsUser.itsShown[0].itsText, LoadMessage(c.itsMessage));
        EXPECT_EQ(itsSettings.SortCandidates(), 2);
        EXPECT_TRUE(itsSettings.DatabaseSafety());
        EXPECT_EQ(itsSettings.WhiteLetter(), 'H');
    }
    // With the language offset at 0, this message number resolves to the English text.
    EXPECT_EQ(LoadMessage(kMsgPieceLettersNotUnique), "Each piece letter must be unique.");
}

TEST_F(PreferencesEditorTest, TrackBarPositionsAndMoveRange) {
    struct TCase {
        int itsPosition;
        int32_t itsSpeed;
    };
    // Each position is applied to the same record in turn, and the speed is checked after each
    // Apply.
    const TCase cases[] = {{0, 50}, {1, 100}, {7, 700}, {kSlidingLastPosition, 0}};
    for (const TCase& c : cases) {
        Values().itsSlidingPosition = c.itsPosition;
        itsEditor.Apply(itsSettings);
        EXPECT_EQ(itsSettings.SlidingPieceSpeed(), c.itsSpeed) << "position " << c.itsPosition;
    }

    Values().itsStartExportAtMove = 20;
    // A stop move below the start is raised to the start when applied, so 10 becomes 20.
    Values().itsStopExportAtMove = 10;
    itsEditor.Apply(itsSettings);
    EXPECT_EQ(itsSettings.TextExportStartMove(), 20);
    EXPECT_EQ(itsSettings.TextExportStopMove(), 20);
}

TEST_F(PreferencesEditorTest, AChosenSquareColourStaysWhenTheDialogIsCancelled) {
    const int32_t dark = itsSettings.DarkSquareColour();
    // A chosen colour is written to the record at once and also to the dialog's values. A later
    // Cancel therefore cannot take it back.
    itsEditor.ChooseLightSquareColour(itsSettings, 0x00C0FF);
    EXPECT_EQ(itsSettings.LightSquareColour(), 0x00C0FF);
    EXPECT_EQ(Values().itsLightSquareColour, 0x00C0FF);
    // Cancel: nothing else happens to the record, and a later session starts from the new colour.
    TPreferencesEditor next;
    next.Load(itsSettings);
    EXPECT_EQ(next.Values().itsLightSquareColour, 0x00C0FF);
    EXPECT_EQ(itsSettings.DarkSquareColour(), dark);
}

TEST_F(PreferencesEditorTest, FactorySettingsOnYes) {
    itsSettings.SetSortCandidates(1);
    itsSettings.SetLanguageOffset(1000);
    // Saving a record that differs from factory settings makes the file check at the end
    // meaningful.
    SavePreferences(itsSettings);
    itsEditor.Load(itsSettings);
    Values().itsFactorySettings = true;
    Values().itsVariationStartsMove = 42; // not taken

    // The recorded user gives this answer to the next question asked.
    itsUser.itsAnswers.push_back(TAnswer::kYes);
    EXPECT_TRUE(itsEditor.Apply(itsSettings));
    ASSERT_EQ(itsUser.itsShown.size(), 1u);
    EXPECT_EQ(itsUser.itsShown[0].itsKind, "question");
    EXPECT_EQ(itsUser.itsShown[0].itsHelpContext, 1959);
    EXPECT_EQ(itsUser.itsShown[0].itsText, "Are you sure you want factory settings?");

    TSettings factory;
    factory.FactorySettings();
    // After "yes", the record in memory matches factory settings byte for byte. The value of 42
    // typed into the dialog is dropped, and the saved file holds factory bytes too.
    EXPECT_EQ(Bytes(itsSettings), Bytes(factory));
    EXPECT_EQ(ReadWholeFile(SettingsValuePath()), Bytes(factory));
    // The factory-settings flag is cleared in the editor's values after it has been applied.
    EXPECT_FALSE(itsEditor.Values().itsFactorySettings);
}

// After "no", the rest of the dialog is applied as usual, and the settings file is left untouched.
TEST_F(PreferencesEditorTest, FactorySettingsOnNoTakesTheDialog) {
    SavePreferences(itsSettings);
    const std::string stored = ReadWholeFile(SettingsValuePath());
    Values().itsFactorySettings = true;
    Values().itsVariationStartsMove = 42;

    itsUser.itsAnswers.push_back(TAnswer::kNo);
    EXPECT_TRUE(itsEditor.Apply(itsSettings));
    EXPECT_EQ(itsUser.Texts(), std::vector<std::string>{"Are you sure you want factory settings?"});
    EXPECT_EQ(itsSettings.VariationStartsMove(), 42);
    // The dialog changes only the record in memory; the main window saves it.
    EXPECT_EQ(ReadWholeFile(SettingsValuePath()), stored);
}

} // namespace
} // namespace marvek
