// Writing one line as a PGN game: tags, wrapping, comments, a Black start, append and erase.

#include "src/pgn/LineExporter.h"
#include "src/pgn/ClipboardWorkFile.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/services/Settings.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace marvek::test {
namespace {

using testsupport::PackedFromFen;
using testsupport::ReadWholeFile;
using testsupport::TRecordingUserInterface;
using testsupport::TScratchFolder;
using TPly = TLineExporter::TPly;

// The seven standard tags plus ECO, all unknown, as the exporter writes them with default
// settings. The string begins with a newline, so an exported file opens with a blank line before
// "[Event".
const std::string kTags = "\n[Event \"?\"]\n[Site \"?\"]\n[Date \"????.??.??\"]\n[Round \"?\"]\n"
                          "[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n[ECO \"?\"]\n";

class LineExporterTest : public ::testing::Test {
protected:
    // Erase is switched on so that each Export call replaces the one scratch file. The append test
    // turns it off itself when it wants two games in one file.
    void SetUp() override { itsSettings.SetPgnExportErase(true); }

    // Builds a fresh exporter on the shared settings, so a setting changed in a test applies to
    // the next call. It writes to the fixed scratch path, checks that the call succeeded and
    // returns the whole file.
    std::string Export(const std::vector<TPly>& plies, const std::vector<std::string>& startComment = {},
                       const TPackedPosition& start = StartPosition()) {
        TLineExporter exporter(itsSettings);
        EXPECT_TRUE(exporter.Export(File(), start, startComment, plies));
        return ReadWholeFile(File());
    }
    // Every call writes the same path, so with erase on each export overwrites the one before it.
    std::string File() const { return itsFolder / "line.pgn"; }

    // Runs the external pgn-extract tool on the written file only when it is installed; otherwise
    // the test rests on its own expectations. Searching for "rror" matches both "Error" and
    // "error" in the tool's error output.
    void ExpectPgnExtractReadsIt() {
        if (!FileExists("/usr/games/pgn-extract")) return;
        auto check = testsupport::RunProgram("/usr/games/pgn-extract", {"-s", "-r", File()});
        EXPECT_EQ(check.itsExitStatus, 0) << check.itsErr;
        EXPECT_EQ(check.itsErr.find("rror"), std::string::npos) << check.itsErr;
    }

    TScratchFolder itsFolder;
    TRecordingUserInterface itsUi;
    TSettings itsSettings;
};

TEST_F(LineExporterTest, ZeroPliesWriteTheTagsTheStartCommentAndTheResult) {
    // Even with no moves the game is complete: the tags, a blank line and the result marker.
    // Braces inside a comment come out as square brackets, because a PGN brace comment cannot hold
    // a closing brace.
    EXPECT_EQ(Export({}), kTags + "\n*\n\n");
    EXPECT_EQ(Export({}, {"Start {here}"}), kTags + "\n{Start [here]} *\n\n");
    ExpectPgnExtractReadsIt();
}

TEST_F(LineExporterTest, MovesCommentsAndTheSeventyEightColumnRule) {
    std::vector<TPly> plies = {{"e4", {"The king's pawn, {best} by test"}}, {"e5", {}}, {"Nf3", {}}};
    // The two 30-character comments become one group of 63 characters: an opening brace, 30, a
    // space, 30 and a closing brace.
    std::string comment(30, 'x');
    plies.push_back({"Nc6", {comment, comment}});
    // Result setting 1 appears as "1-0" at the end of the movetext.
    itsSettings.SetPgnExportResult(1);
    std::string text = Export(plies);
    // Starting the search at 1 passes the file's leading newline. The first blank line found is
    // the one after the tags, and +2 steps past it to the movetext.
    std::string moves = text.substr(text.find("\n\n", 1) + 2);
    const std::string x30(30, 'x');
    // The first line "1. e4 {...} e5 2. Nf3 Nc6" is 53 characters long. The 63-character group
    // would take it to 117, so the group starts a new line and the result follows it there.
    EXPECT_EQ(moves,
              "1. e4 {The king's pawn, [best] by test} e5 2. Nf3 Nc6\n{" + x30 + " " + x30 + "} 1-0\n\n");
    // Each line, tags included, is checked; end - at is its length without the newline.
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        EXPECT_LE(end - at, TLineExporter::kLineLength) << text;
    ExpectPgnExtractReadsIt();
}

TEST_F(LineExporterTest, ALineStartingWithBlackToMoveIsValidPgnFromItsPosition) {
    const std::string fen = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -";
    std::string text = Export({{"e5", {}}, {"Nf3", {}}}, {}, PackedFromFen(fen));
    // A start with Black to move brings SetUp and FEN tags, with " 0 1" added to the four-field
    // FEN. The movetext then opens with "1... e5" and White's reply is numbered 2.
    EXPECT_NE(text.find("[SetUp \"1\"]\n[FEN \"" + fen + " 0 1\"]\n\n1... e5 2. Nf3 *\n"), std::string::npos)
        << text;
    ExpectPgnExtractReadsIt();
}

TEST_F(LineExporterTest, AppendAddsAGameOnNewLinesAndEraseReplacesTheFile) {
    Export({{"d4", {}}});
    itsSettings.SetPgnExportErase(false);
    itsSettings.SetPgnExportEvent("Second");
    std::string both = Export({{"c4", {}}});
    // The appended game follows the first game's closing blank line and its own leading newline,
    // which gives three newlines before the second "[Event". The Event setting shows up in the
    // tag.
    EXPECT_NE(both.find("1. d4 *\n\n\n[Event \"Second\"]"), std::string::npos) << both;
    ExpectPgnExtractReadsIt();
    itsSettings.SetPgnExportErase(true);
    // With erase back on, the file holds only the last game, so the earlier d4 is gone.
    EXPECT_EQ(Export({{"c4", {}}}).find("d4"), std::string::npos);
}

TEST_F(LineExporterTest, AMissingFolderIsMadeForTheExport) {
    TLineExporter exporter(itsSettings);
    const std::string file = itsFolder / "Marvek Files/Games/EXPORT.PGN";
    // Every missing folder on the path is created. The recorder seeing no text shows that nothing
    // was reported to the user.
    EXPECT_TRUE(exporter.Export(file, StartPosition(), {}, {{"e4", {}}}));
    EXPECT_NE(ReadWholeFile(file).find("1. e4 *"), std::string::npos);
    EXPECT_TRUE(itsUi.Texts().empty());
}

TEST(LineExporterMove, TheBookWindowsTextBecomesAnEnglishPgnMove) {
    // The local piece letters in the order K, D, T, L, S. The expectations show "S" becoming "N",
    // "D" becoming "Q", the text from the comma on being dropped, and a pawn move passing through
    // unchanged.
    const TPieceLetters german{'K', 'D', 'T', 'L', 'S'};
    EXPECT_EQ(TLineExporter::PgnMove("Sf3, 12 games", german), "Nf3");
    EXPECT_EQ(TLineExporter::PgnMove("e4", german), "e4");
    EXPECT_EQ(TLineExporter::PgnMove("Dxd8+", german), "Qxd8+");
}

// File names, not paths, of the CLIPBRD entries, sorted so they compare with a sorted expected
// list whatever order the directory gives.
std::vector<std::string> WorkFileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("CLIPBRD")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Each import has a work file of its own in the program folder, which goes when the import is done.
TEST(ClipboardWorkFile, EachImportHasItsOwnFileRemovedAfterwards) {
    TScratchFolder home;
    // Pointing MARVEK_HOME at a scratch folder for the test's scope makes the work files land
    // there.
    testsupport::TScopedEnvironment env("MARVEK_HOME", home.Path());
    TRecordingUserInterface ui;
    {
        TClipboardWorkFile first("first, longer text");
        TClipboardWorkFile second("1. e4 e5 *\n");
        ASSERT_FALSE(first.Path().empty());
        ASSERT_FALSE(second.Path().empty());
        // Two imports open at the same time each get a distinct CLIPBRD-*.PGN file holding exactly
        // its text.
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(first.Path().starts_with(home / "CLIPBRD-")) << first.Path();
        EXPECT_TRUE(first.Path().ends_with(".PGN")) << first.Path();
        EXPECT_EQ(ReadWholeFile(first.Path()), "first, longer text");
        EXPECT_EQ(ReadWholeFile(second.Path()), "1. e4 e5 *\n");
        EXPECT_EQ(WorkFileNames(home.Path()).size(), 2u);
    }
    // Leaving the scope destroyed both work files, and with them their files.
    EXPECT_TRUE(WorkFileNames(home.Path()).empty());
    EXPECT_TRUE(ui.itsShown.empty());
}

// Work files a crashed run left behind go when the next one is made; one a live import holds
// stays, and so do files of other names.
TEST(ClipboardWorkFile, FilesLeftByACrashedRunAreSweptAway) {
    TScratchFolder home;
    testsupport::TScopedEnvironment env("MARVEK_HOME", home.Path());
    TRecordingUserInterface ui;
    // Only the two names with a six-character suffix and .PGN are swept. A name without a suffix,
    // a three-character suffix and a .TXT extension all stay.
    for (const char* name :
         {"CLIPBRD-a1B2c3.PGN", "CLIPBRD-zzzzzz.PGN", "CLIPBRD.PGN", "CLIPBRD-abc.PGN", "CLIPBRD-abcdef.TXT"})
        testsupport::WriteWholeFile(home / name, "left behind");
    TClipboardWorkFile live("held");
    // The live file keeps its lock: a sweep (here, by the next import) must leave it.
    const std::string liveName = live.Path().substr(home.Path().size());
    TClipboardWorkFile next("next");
    std::vector<std::string> expected = {"CLIPBRD-abc.PGN", "CLIPBRD-abcdef.TXT", "CLIPBRD.PGN", liveName,
                                         next.Path().substr(home.Path().size())};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(WorkFileNames(home.Path()), expected);
    EXPECT_EQ(ReadWholeFile(live.Path()), "held");
    // With both remaining work files held, a direct sweep removes nothing and reports 0.
    EXPECT_EQ(RemoveAbandonedClipboardWorkFiles(), 0);
}

TEST(ClipboardWorkFile, AProgramFolderThatTakesNoFilesIsReported) {
    TScratchFolder home;
    // A folder under a plain file cannot be made, whoever runs the test.
    testsupport::WriteWholeFile(home / "file", "");
    testsupport::TScopedEnvironment env("MARVEK_HOME", home / "file/folder/");
    TRecordingUserInterface ui;
    TClipboardWorkFile file("1. e4 *\n");
    // A failed creation leaves an empty path. The user sees exactly the one message.
    EXPECT_TRUE(file.Path().empty());
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Could not create a temporary work file in the program's directory."});
}

} // namespace
} // namespace marvek::test
