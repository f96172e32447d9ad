// Searching game files: the query rules, the key walks, Stop and More Games, move orders in PGN
// and GM2 files, damaged files, the not-indexed question, and games copied to a PGN file.
#include "src/games/GameSearch.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "src/chess/ChessParser.h"
#include "src/chess/ChessPosition.h"
#include "src/games/GameCopier.h"
#include "src/games/GameFileList.h"
#include "src/games/GameList.h"
#include "src/games/PGN2GM2Converter.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/storage/StorageSession.h"
#include "tests/games/GameFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SimplePgn.h"

namespace marvek::test {
namespace {

using testsupport::TRecordingProgress;
using testsupport::TRecordingUserInterface;
using testsupport::TScratchFolder;

// The move string of a line of moves, without its line end.
std::string MoveOrder(const std::string& line) {
    // Each move is parsed against the position the earlier moves left, so the line must be legal
    // from the start position.
    TChessParser parser;
    parser.LoadPosition(StartPosition());
    std::vector<TPackedMove> moves;
    std::size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
        // find returns npos for the last move, and min turns that into the end of the line.
        std::size_t end = std::min(line.find(' ', at), line.size());
        parser.SetMoveText(line.substr(at, end - at));
        // A move that doesn't parse fails the test, with the move's text as the message.
        EXPECT_TRUE(parser.ParseMove()) << line.substr(at, end - at);
        moves.push_back(parser.GetChessMove());
        // Applying the move before the next one is parsed keeps the parser's position in step with
        // the line.
        parser.ApplyMove();
        at = end;
    }
    std::string text = TGameIndex::MoveString(moves.data(), int(moves.size()));
    // Dropping the last two characters lets callers add their own line end, as the GM2 records
    // below add "\r".
    return text.substr(0, text.size() - 2);
}

std::string PgnGame(const std::string& white, const std::string& date, const std::string& result,
                    const std::string& moves) {
    // Black is always "X"; the result appears both as a tag and after the moves, where it ends the
    // game's text.
    return "[Event \"E\"]\n[Site \"S\"]\n[Date \"" + date + "\"]\n[White \"" + white +
           "\"]\n[Black \"X\"]\n[Result \"" + result + "\"]\n\n" + moves + " " + result + "\n\n";
}

// Twenty plies of knights going out and back, and the same line leaving it at ply 16.
const std::string kKnights =
    "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8";
const std::string kKnightsAside =
    "Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Ng8 Nf3 Nf6 Ng1 Nd5 Nf3 Nf6 Ng1 Ng8";

class GameSearchTest : public ::testing::Test {
protected:
    // Every test searches into a list file in the scratch folder; if that file can't be made, the
    // test stops here.
    void SetUp() override { ASSERT_TRUE(itsList.Create(itsFolder / "$SEARCH$.$$$")); }

    // A PGN file, indexed, added to the list.
    std::string AddPgn(const std::string& name, const std::string& text, bool index = true) {
        // With index false no index is built, so a test can search a file that has none.
        testsupport::WriteWholeFile(itsFolder / name, text);
        if (index) {
            TPGN2GM2Converter converter(nullptr, 0);
            EXPECT_TRUE(converter.BuildIndex(itsFolder / name));
        }
        itsFiles.Add(itsFolder / name);
        return itsFolder / name;
    }

    // A GM2 file of records (White, Date, Result, moves) with the index the old tools made.
    std::string AddGm2(const std::string& name, const std::vector<std::array<std::string, 4>>& games) {
        std::string path = itsFolder / name;
        std::string text;
        // Each game's index entry gets the byte offset at which its record starts in the joined
        // text; the second record's offset, for example, is the length of the first.
        TGameIndex index;
        EXPECT_TRUE(index.Create(path));
        for (const auto& [white, date, result, moves] : games) {
            uint32_t offset = uint32_t(text.size());
            text += GM2Record({"Site", date, "1", white, "X", result, "A00", moves});
            EXPECT_EQ(index.AddGame(offset, white, "X", "A00", moves, date), 0);
        }
        // The data file is written only once all records are joined, since the offsets are
        // positions in that text.
        testsupport::WriteWholeFile(path, text);
        itsFiles.Add(path);
        return path;
    }

    TSearchOutcome Search(TSearchCriteria criteria, bool resume = false) {
        // Run is given only criteria that Apply has accepted and rewritten; a refusal fails the
        // test.
        EXPECT_EQ(criteria.Apply(), std::nullopt);
        return itsSearch.Run(criteria, resume);
    }

    std::vector<std::string> Whites() {
        std::vector<std::string> whites;
        // Entries are read in list order, so tests check the order of the found games as well as
        // their names.
        for (int64_t i = 0; i < itsList.Count(); ++i) {
            TGameListEntry entry;
            EXPECT_TRUE(itsList.Entry(i, entry));
            whites.push_back(entry.itsWhite);
        }
        return whites;
    }

    TScratchFolder itsFolder;
    TStorageSession itsStorage;
    TRecordingUserInterface itsUi;
    TGameFileList itsFiles;
    TGameList itsList;
    // itsSearch is declared after the file list and the game list it refers to, so both are built
    // before it and destroyed after it.
    TGameSearch itsSearch{itsFiles, itsList};
};

// Each case types the eight fields and then expects either Apply's refusal text or the values
// Apply writes back into those fields.
TEST(SearchCriteria, OKAppliesTheRulesOrRefuses) {
    struct TCase {
        std::array<std::string, 8> itsTyped; // White, Black, ECO and Year From and To
        std::array<std::string, 8> itsStored;
        std::string itsRefusal;
    } const cases[] = {
        {{"kas", "", "  ", "", "b9", "", "1990", ""},
         {"KAS", "KAS" + std::string(27, 'Z'), "", "", "b9", "b9Z", "19900101", "1990????"}},
        {{"", "m", "", "", "B20", "B99", "", "1995"},
         {"", "M" + std::string(29, 'Z'), "", "", "B20", "B99", "", "1995????"}},
        {{"", "", "", "", "", "", "199", ""}, {}, "The starting year must be four digits."},
        {{"", "", "", "", "", "", "1995", "1990"}, {}, "The starting year is greater than the ending year."},
        {{"B", "a", "", "", "", "", "", ""},
         {},
         "The starting white player name is greater than the ending name."},
        {{"", "", "Z", "Y", "", "", "", ""},
         {},
         "The starting black player name is greater than the ending name."},
    };
    for (const TCase& c : cases) {
        TSearchCriteria criteria;
        // The pointers follow the order of itsTyped and itsStored, so index i names the same field
        // in all three.
        std::string* fields[] = {&criteria.itsWhiteFrom, &criteria.itsWhiteTo, &criteria.itsBlackFrom,
                                 &criteria.itsBlackTo,   &criteria.itsEcoFrom, &criteria.itsEcoTo,
                                 &criteria.itsYearFrom,  &criteria.itsYearTo};
        for (int i = 0; i < 8; ++i) *fields[i] = c.itsTyped[std::size_t(i)];
        std::optional<std::string> refusal = criteria.Apply();
        EXPECT_EQ(refusal.value_or(""), c.itsRefusal);
        // After a refusal the stored values aren't checked.
        if (refusal) continue;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(*fields[i], c.itsStored[std::size_t(i)]) << i;
    }
    TSearchCriteria toFile;
    toFile.itsDestination = TGameDestination::kListAndPGNFile;
    // A PGN-file destination without a file name is refused even with every other field empty.
    EXPECT_EQ(toFile.Apply(), "You must choose a name for the PGN file.");
}

TEST_F(GameSearchTest, TheCommandOffersTheGameFilesWhenThereAreNone) {
    // The answers are used in order: Yes for the first command, No for the second.
    itsUi.itsAnswers = {TAnswer::kYes, TAnswer::kNo};
    // With no game files, Yes leads to the game file list and No ends the command.
    EXPECT_EQ(itsSearch.StartCommand(), TGameSearch::TCommandStep::kShowGameFiles);
    EXPECT_EQ(itsSearch.StartCommand(), TGameSearch::TCommandStep::kNothing);
    EXPECT_EQ(itsUi.Texts().at(0), "No game files are selected.  Select them now?");
    itsFiles.Add("/a.pgn");
    // Once a file is on the list, the command goes straight to the query without asking.
    EXPECT_EQ(itsSearch.StartCommand(), TGameSearch::TCommandStep::kShowQuery);
}

TEST_F(GameSearchTest, ALowerCasePrefixFindsEveryWhiteNameStartingWithIt) {
    AddPgn("a.pgn", PgnGame("Tal, M", "1960.01.01", "1-0", "1. e4") +
                        PgnGame("Smyslov", "1960.01.01", "1-0", "1. e4") +
                        PgnGame("Taimanov", "1960.01.01", "0-1", "1. d4") +
                        PgnGame("Tartakower", "1930.01.01", "*", "1. c4") +
                        PgnGame("Tz", "1930", "*", "1. c4"));
    TSearchCriteria criteria;
    criteria.itsWhiteFrom = "ta";
    // A white name makes the search walk the white-name key.
    EXPECT_EQ(TGameSearch::KeyToWalk(criteria), kWhiteKey);
    TSearchOutcome outcome = Search(criteria);
    // "ta" becomes "TA" padded with Z, so Tz, whose name sorts above that, and Smyslov fall
    // outside; the three found come in key order.
    EXPECT_EQ(Whites(), (std::vector<std::string>{"Taimanov", "Tal, M", "Tartakower"}));
    EXPECT_EQ(outcome.itsAddedToList, 3);
    // The counts: Tal's 1-0, no draws, Taimanov's 0-1 and Tartakower's unfinished game.
    EXPECT_EQ(itsList.Statistics(), "1-0-1-1");
    EXPECT_EQ(outcome.itsMessage, "");
    // A search that ran to its end leaves nothing to resume.
    EXPECT_FALSE(itsSearch.CanResume());

    // A name typed in full, space and all, is keyed like the index keys it.
    itsList.Clear();
    TSearchCriteria fullName;
    fullName.itsWhiteFrom = "tal, m";
    Search(fullName);
    EXPECT_EQ(Whites(), (std::vector<std::string>{"Tal, M"}));
}

// Letters beyond ASCII compare without case too, in UTF-8 files and in Latin-1 ones, and a
// prefix takes the names that go on with such a letter.
TEST_F(GameSearchTest, NamesBeyondASCIIAreFoundWhateverTheirCaseOrCharacterSet) {
    // The names here are stored in UTF-8; the next file holds names in Latin-1.
    AddPgn("utf8.pgn", PgnGame("\xC3\x93lafsson, F", "1960", "1-0", "1. e4") +
                           PgnGame("Olafsson, H", "1960", "1-0", "1. e4") +
                           PgnGame("Kasparov\xC3\xA1, J", "1990", "1-0", "1. d4") +
                           PgnGame("Kasparov, G", "1990", "1-0", "1. d4") +
                           PgnGame("\xC3\x96zt\xC3\xBCrk", "2000", "0-1", "1. c4"));
    AddPgn("latin1.pgn", PgnGame("\xD3lafsson, F", "1961", "0-1", "1. e4") +
                             PgnGame("\xF3lafsson, O", "1962", "0-1", "1. e4"));
    struct TCase {
        std::string itsFrom, itsTo;
        std::vector<std::string> itsFound;
    } const cases[] = {
        {"\xC3\xB3lafsson", "", {"\xC3\x93lafsson, F", "\xD3lafsson, F", "\xF3lafsson, O"}},
        {"\xC3\x93LAFSSON, F", "", {"\xC3\x93lafsson, F", "\xD3lafsson, F"}},
        {"kasparov", "", {"Kasparov, G", "Kasparov\xC3\xA1, J"}},
        {"\xC3\xB6zt\xC3\xBC", "", {"\xC3\x96zt\xC3\xBCrk"}},
        {"olafsson", "", {"Olafsson, H"}},
    };
    // Both sides are sorted before they are compared, so the case checks which games are found,
    // not their order across the two files.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsFrom);
        itsList.Clear();
        TSearchCriteria criteria;
        criteria.itsWhiteFrom = c.itsFrom;
        criteria.itsWhiteTo = c.itsTo;
        Search(criteria);
        std::vector<std::string> found = Whites();
        std::sort(found.begin(), found.end());
        std::vector<std::string> expected = c.itsFound;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(found, expected);
    }
}

TEST_F(GameSearchTest, AYearAloneTakesEveryDayOfItQuestionMarksIncluded) {
    AddPgn("a.pgn", PgnGame("A", "1989.12.31", "*", "1. e4") + PgnGame("B", "1990.01.01", "*", "1. e4") +
                        PgnGame("C", "1990.??.??", "*", "1. e4") + PgnGame("D", "1990.12.31", "*", "1. e4") +
                        PgnGame("E", "1991.01.01", "*", "1. e4") + PgnGame("F", "1990", "*", "1. e4"));
    TSearchCriteria criteria;
    criteria.itsYearFrom = "1990";
    // A year alone makes the search walk the date key.
    EXPECT_EQ(TGameSearch::KeyToWalk(criteria), kDateKey);
    Search(criteria);
    EXPECT_EQ(Whites(), (std::vector<std::string>{"B", "D", "C"}));
}

TEST_F(GameSearchTest, WithoutTheDrawBoxDecisiveAndUnfinishedGamesAreFound) {
    AddPgn("a.pgn", PgnGame("A", "1990", "1-0", "1. e4") + PgnGame("B", "1990", "1/2-1/2", "1. e4") +
                        PgnGame("C", "1990", "0-1", "1. e4") + PgnGame("D", "1990", "*", "1. e4"));
    TSearchCriteria criteria;
    // With the draw box cleared, the draw B is left out and every other result is found.
    criteria.itsDraws = false;
    Search(criteria);
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A", "C", "D"}));
    // The counts: A's 1-0, no draws, C's 0-1 and D's unfinished game.
    EXPECT_EQ(itsList.Statistics(), "1-0-1-1");
    // Asked for named results only, a search leaves the unfinished games out.
    criteria.itsDraws = true;
    criteria.itsBlackWins = false;
    criteria.itsUnfinished = false;
    // The list is emptied so that the second search's finds are compared on their own.
    itsList.Clear();
    Search(criteria);
    // Only A's 1-0 and B's draw have results still asked for.
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(GameSearchTest, MoreGamesGoesOnAfterTheLastListedGame) {
    std::string text;
    // Six games in one file and one in a second, so the resumed search must go on inside a.pgn and
    // then cross into b.pgn.
    for (char c = 'A'; c <= 'F'; ++c) text += PgnGame(std::string(1, c), "1990", "1-0", "1. e4");
    AddPgn("a.pgn", text);
    AddPgn("b.pgn", PgnGame("G", "1990", "1-0", "1. e4"));
    TRecordingProgress progress;
    // The progress object stops the search at its third call; by then A and B are listed.
    progress.itsStopAt = 3;
    itsSearch.SetProgress(&progress);
    TSearchOutcome first = Search(TSearchCriteria());
    EXPECT_TRUE(first.itsStopped);
    EXPECT_EQ(first.itsMessage, "The search was interrupted.");
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A", "B"}));
    ASSERT_TRUE(itsSearch.CanResume());

    // With 0 the progress object never stops the search, so the resumed search runs to the end.
    progress.itsStopAt = 0;
    // Resuming goes on after B, the last game listed, so no game is listed twice.
    TSearchOutcome more = Search(TSearchCriteria(), true);
    EXPECT_FALSE(more.itsStopped);
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A", "B", "C", "D", "E", "F", "G"}));
    // Resuming never asks to clear the list.
    EXPECT_TRUE(itsUi.itsShown.empty());

    // A new search asks; No keeps the list and adds to it.
    itsUi.itsAnswers = {TAnswer::kNo};
    Search(TSearchCriteria());
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{"Clear the list first?"}));
    // The seven games are found again and added after the seven already there, giving 14.
    EXPECT_EQ(itsList.Count(), 14);

    // Checking or unchecking a file drops the resume point.
    progress.itsCalls = 0;
    progress.itsStopAt = 3; // the first call shows "Clearing the List..."
    itsUi.itsAnswers = {TAnswer::kYes};
    Search(TSearchCriteria());
    EXPECT_TRUE(itsSearch.CanResume());
    // Unchecking b.pgn changes the file list, which drops the resume point.
    itsFiles.SetChecked(1, false);
    EXPECT_FALSE(itsSearch.CanResume());
}

TEST_F(GameSearchTest, MoveOrdersAreMatchedOnThirtyCharactersInPGNAndWholeInGM2) {
    std::string moves = MoveOrder(kKnights);
    std::string aside = MoveOrder(kKnightsAside);
    std::string sicilian = MoveOrder("e4 c5 Nf3 d6");
    AddPgn("a.pgn", PgnGame("P1", "1990", "*",
                            "1. Nf3 Nf6 2. Ng1 Ng8 3. Nf3 Nf6 4. Ng1 Ng8 5. Nf3 Nf6 6. Ng1 Ng8 "
                            "7. Nf3 Nf6 8. Ng1 Nd5 9. Nf3 Nf6 10. Ng1 Ng8") +
                        PgnGame("P2", "1990", "*", "1. e4 c5 2. Nf3 d6") +
                        PgnGame("P3", "1990", "*", "1. e4 c5 2. Nc3"));
    // The GM2 records hold the full knight line, the line that leaves it and the Sicilian order;
    // the PGN file holds the leaving line, a matching Sicilian and one that goes 2. Nc3.
    AddGm2("b.gm2", {{{"G1", "1990.01.01", "1-0", moves + "\r"}},
                     {{"G2", "1990.01.01", "1-0", aside + "\r"}},
                     {{"G3", "1990.01.01", "1-0", sicilian + "\r"}}});
    TSearchCriteria criteria;
    criteria.itsMoveOrderSearch = true;
    criteria.itsMoveOrders = {MoveOrder("e4 c5 Nf3")};
    // A move-order search makes the search walk the moves key.
    EXPECT_EQ(TGameSearch::KeyToWalk(criteria), kMovesKey);
    Search(criteria);
    // The query e4 c5 Nf3 matches P2 and G3, whose orders start with it; P3 leaves it at 2. Nc3.
    EXPECT_EQ(Whites(), (std::vector<std::string>{"P2", "G3"}));

    // Yes answers whether to clear the list, so the second search starts from an empty list.
    itsUi.itsAnswers = {TAnswer::kYes};
    criteria.itsMoveOrders = {moves.substr(0, 40)};
    Search(criteria);
    // The query is the knight line's first 40 characters: in the PGN file only 30 are compared, so
    // P1, which leaves the line at ply 16, still matches, while in the GM2 file all 40 are
    // compared, so G1 matches and G2 doesn't.
    EXPECT_EQ(Whites(), (std::vector<std::string>{"P1", "G1"}));
}

TEST_F(GameSearchTest, DamagedFilesGiveTheirMessages) {
    std::string header = "[Event \"Long\"]\n[White \"Long\"]\n";
    // Sixty Annotator tags make the second game's header too long to read, which gives "Bad PGN
    // Header".
    for (int i = 0; i < 60; ++i) header += "[Annotator \"Someone who writes a great deal\"]\n";
    AddPgn("a.pgn", PgnGame("A", "1990", "*", "1. e4") + header + "\n1. d4 *\n");
    std::string gm2 = AddGm2("b.gm2", {{{"G", "1990.01.01", "1-0", MoveOrder("e4") + "\r"}}});
    // Writing text that is no index over the GM2 file's index gives the damaged-index message for
    // that file.
    testsupport::WriteWholeFile(TGameIndex::BaseName(gm2) + ".GMX", "not an index");
    // This move line has no "\r" and runs on for 3000 more characters, which overruns the move
    // parser's buffer.
    AddGm2("c.gm2", {{{"H", "1990.01.01", "1-0", MoveOrder("e4") + std::string(3000, '!')}}});
    TSearchCriteria criteria;
    // The destination is both the list and a PGN file, so A, the one game read whole, is counted
    // in both.
    criteria.itsDestination = TGameDestination::kListAndPGNFile;
    criteria.itsPGNFile = itsFolder / "out.pgn";
    TSearchOutcome outcome = Search(criteria);
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{
                                 "Bad PGN Header",
                                 "The index of " + gm2 +
                                     " is damaged (key 1: its header lies past the end of the index file).",
                                 "Programmer Message: Overran buffer while parsing moves."}));
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(outcome.itsAddedToPGN, 1);
    // Three messages are shown, yet only one file is counted as a problem file.
    EXPECT_EQ(outcome.itsProblemFiles, 1);
}

// A damaged index is searched only once it is built again, which the user is asked for; another
// program building or searching the file keeps the search out of it.
TEST_F(GameSearchTest, ADamagedIndexIsRebuiltOrSkippedAndAHeldOneIsLeftAlone) {
    std::string a = AddPgn("a.pgn", PgnGame("A", "1990", "*", "1. e4") + PgnGame("B", "1991", "*", "1. d4"));
    itsSearch.SetIndexBuilder(
        [](const std::string& file) { return TPGN2GM2Converter(nullptr, 0).BuildIndex(file); });
    const std::string gmd = TGameIndex::BaseName(a) + ".GMD";
    // The index data file is cut to its first 10 bytes, fewer than its 21-byte header needs.
    testsupport::WriteWholeFile(gmd, testsupport::ReadWholeFile(gmd).substr(0, 10));
    const std::string damaged =
        "The index of " + a + " is damaged (data file: holds 10 bytes, fewer than the 21 of its header).";

    // No to the rebuild question skips the file, so neither of its two games is listed.
    itsUi.itsAnswers = {TAnswer::kNo};
    TSearchOutcome outcome = Search(TSearchCriteria());
    EXPECT_EQ(itsUi.Texts(),
              (std::vector<std::string>{damaged + "  Rebuild it now?", "This file was skipped: " + a}));
    EXPECT_EQ(outcome.itsProblemFiles, 1);
    EXPECT_EQ(itsList.Count(), 0);

    itsUi.itsShown.clear();
    // Yes rebuilds the index through the builder set above, and the file is then searched as
    // usual.
    itsUi.itsAnswers = {TAnswer::kYes};
    outcome = Search(TSearchCriteria());
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{damaged + "  Rebuild it now?"}));
    EXPECT_EQ(outcome.itsProblemFiles, 0);
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A", "B"}));

    itsUi.itsShown.clear();
    itsList.Clear();
    TFile builder;
    // builder holds the building lock as another program building the index would, and stays open
    // through the search, which must keep out of the file.
    ASSERT_EQ(TGameIndex::LockForBuilding(a, builder), 0);
    outcome = Search(TSearchCriteria());
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{TGameIndex::InUseText(a)}));
    EXPECT_EQ(outcome.itsProblemFiles, 1);
    EXPECT_EQ(itsList.Count(), 0);
}

TEST_F(GameSearchTest, AFileNotIndexedIsIndexedSkippedOrEndsTheSearch) {
    std::string a = AddPgn("a.pgn", PgnGame("A", "1990", "*", "1. e4"), false);
    AddPgn("b.pgn", PgnGame("B", "1990", "*", "1. e4"), false);
    // gone.pgn is on the list but was never written.
    itsFiles.Add(itsFolder / "gone.pgn");
    itsSearch.SetIndexBuilder(
        [](const std::string& file) { return TPGN2GM2Converter(nullptr, 0).BuildIndex(file); });
    // Yes indexes a.pgn through the builder and No skips b.pgn; the missing file gets its own
    // message and no question.
    itsUi.itsAnswers = {TAnswer::kYes, TAnswer::kNo};
    TSearchOutcome outcome = Search(TSearchCriteria());
    EXPECT_EQ(Whites(), (std::vector<std::string>{"A"}));
    EXPECT_TRUE(TGameIndex::IsIndexed(a));
    EXPECT_EQ(itsUi.Texts(),
              (std::vector<std::string>{a + " is not indexed. Create indexes now?",
                                        itsFolder / "b.pgn" + " is not indexed. Create indexes now?",
                                        "This file was skipped: " + itsFolder / "b.pgn",
                                        "This PGN file does not exist.\r" + itsFolder / "gone.pgn"}));
    itsUi.itsShown.clear();
    // Cancel ends the whole search, and the outcome is marked stopped.
    itsUi.itsAnswers = {TAnswer::kYes, TAnswer::kCancel};
    outcome = Search(TSearchCriteria());
    EXPECT_TRUE(outcome.itsStopped);
    EXPECT_EQ(itsList.Count(), 1);
}

TEST_F(GameSearchTest, FoundGamesAreCopiedToAPGNFileThatOtherProgramsRead) {
    AddPgn("a.pgn", PgnGame("A", "1990.05.06", "1-0", "1. e4 {a comment} e5 (1... c5) 2. Nf3") +
                        "[White \"No Event\"]\n\n1. d4 *\n\n" + PgnGame("C", "1990", "0-1", "1. c4"));
    // A long game (the lines break before column 78), a promotion and an illegal move.
    std::string longGame = MoveOrder(kKnights + " " + kKnights + " e4 d5 exd5 c6 dxc6 Qb6 cxb7 Qc6 bxa8=Q");
    // G2 has the pair "dT" between its moves; the copy keeps 1. e4 e5 and the result, and the game
    // is counted as having illegal moves.
    AddGm2("b.gm2", {{{"G1", "1991.02.03", "1-0", longGame + "\r"}},
                     {{"G2", "1991.02.03", "1/2-1/2", MoveOrder("e4 e5") + "dT" + MoveOrder("d4") + "\r"}}});
    TSearchCriteria criteria;
    // With the PGN file as the only destination, nothing goes into the list.
    criteria.itsDestination = TGameDestination::kPGNFile;
    criteria.itsPGNFile = itsFolder / "out.pgn";
    TSearchOutcome shown;
    // The callback receives the outcome at the end of the search, the same counts Run returns.
    itsSearch.SetShowResults([&shown](const TSearchOutcome& o) { shown = o; });
    TSearchOutcome outcome = Search(criteria);
    EXPECT_EQ(outcome.itsAddedToPGN, 5);
    EXPECT_EQ(outcome.itsAddedToList, 0);
    EXPECT_EQ(outcome.itsIllegalGames, 1);
    EXPECT_EQ(shown.itsAddedToPGN, 5);
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{"1 games had illegal moves."}));
    EXPECT_EQ(itsList.Count(), 0);

    std::string out = testsupport::ReadWholeFile(itsFolder / "out.pgn");
    // The game without an Event tag runs on into the next game, which copies the two as one.
    EXPECT_NE(out.find("[White \"No Event\"]\n\n1. d4 *\n\n[Event \"E\"]"), std::string::npos);
    // A GM2 record has no event, so its copy gets Event "?"; the site, date, round and white name
    // come from the record AddGm2 wrote.
    EXPECT_NE(
        out.find("[Event \"?\"]\n[Site \"Site\"]\n[Date \"1991.02.03\"]\n[Round \"1\"]\n[White \"G1\"]\n"),
        std::string::npos);
    EXPECT_NE(out.find("bxa8=Q 1-0\n\n"), std::string::npos);
    EXPECT_NE(out.find("\n1. e4 e5 1/2-1/2\n\n"), std::string::npos);
    std::size_t lineStart = 0;
    // Every line of the copy must fit within kLineWidth characters, which the long G1 puts to the
    // test.
    for (std::size_t end; (end = out.find('\n', lineStart)) != std::string::npos; lineStart = end + 1)
        EXPECT_LE(end - lineStart, TGameCopier::kLineWidth) << out.substr(lineStart, end - lineStart);

    // Five copies, six games: the one without an Event tag is in the file twice.
    auto games = testsupport::ReadMainLines(out);
    ASSERT_EQ(games.size(), 6u);
    // G1's main line: 20 + 20 knight plies and 9 more make 49.
    EXPECT_EQ(games[4].itsMoves.size(), 49u);
    TPGN2GM2Converter reader(nullptr, 0);
    // The converter reads all six games back, so the copy parses as PGN.
    EXPECT_EQ(reader.Convert(itsFolder / "out.pgn").itsGamesConverted, 6);
    // The check with pgn-extract runs only where that program is installed.
    if (FileExists("/usr/games/pgn-extract")) {
        auto check = testsupport::RunProgram("/usr/games/pgn-extract", {"-s", "-r", itsFolder / "out.pgn"});
        EXPECT_EQ(check.itsExitStatus, 0) << check.itsErr;
        EXPECT_EQ(check.itsErr.find("Failed"), std::string::npos) << check.itsErr;
    }
}

} // namespace
} // namespace marvek::test
