// The book commands of the command-line tool, run as a real process.

#include "src/book/Book2.h"
#include "src/book/PositionRecord.h"
#include "src/book/RichTextBuffer.h"
#include "src/chess/ChessParser.h"
#include "src/storage/StorageSession.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <tuple>
#include <unistd.h>

namespace marvek::test {
namespace {

using testsupport::RunCli;
using testsupport::TScratchFolder;

// Each test gets its own scratch folder. Book() is the book's path there with no extension; the
// book is the files beside it named .2MD, .2MX, .2JD and .2JX.
class BookCli : public ::testing::Test {
protected:
    std::string Book() const { return itsFolder / "Repertoire"; }

    // A book of three positions and a name, closed.
    void MakeBook() {
        // Declared before the book, the session is destroyed after it, so the book is torn down
        // while the session still exists.
        TStorageSession storage;
        TBook2 book;
        ASSERT_TRUE(book.Create(Book()));
        // Opened for writing; a true first flag, as used further down, opens it for reading only.
        book.Open(Book(), false, false);
        for (const char* line : {"", "e4", "e4 e5"}) {
            TPositionRecord record;
            record.SetPosition(testsupport::PositionAfter(line));
            book.UpdateEverything(record, nullptr);
        }
        book.UpdateBoardName(StartPosition(), "Start");
    }

    // Every file in the folder: its bytes, permissions and modification time.
    std::map<std::string, std::tuple<std::string, std::filesystem::perms, std::filesystem::file_time_type>>
    Files() const {
        // Keyed by file name; the time is kept so that a file rewritten with the same bytes still
        // counts as changed.
        std::map<std::string,
                 std::tuple<std::string, std::filesystem::perms, std::filesystem::file_time_type>>
            files;
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            files[entry.path().filename().string()] = {testsupport::ReadWholeFile(entry.path().string()),
                                                       entry.status().permissions(),
                                                       std::filesystem::last_write_time(entry.path())};
        return files;
    }

    TScratchFolder itsFolder;
};

TEST_F(BookCli, ABookThatNeedsARebuildSaysHowAndTheRebuildBringsItBack) {
    MakeBook();
    // The healthy book's files are kept so that each case starts again from them.
    const auto made = Files();
    struct TCase {
        const char* itsName;
        std::function<void()> itsDamage;
        std::string itsProblem;
    };
    const TCase cases[] = {
        {"never closed (a crash mid-import)",
         [&] { testsupport::PatchFile(Book() + ".2MD", 20, std::string(1, '\1')); },
         "There was a problem opening the main database."},
        {"rebuild killed after moving the main file",
         [&] { std::filesystem::rename(Book() + ".2MD", Book() + ".2MS"); },
         "A rebuild of the book \"" + Book() +
             "\" was interrupted; it must be finished before the book can be "
             "opened."},
        {"rebuild of the old kind killed while copying",
         [&] {
             // The main file moves aside as .SAV, and 64 zero bytes take its place.
             std::filesystem::rename(Book() + ".2MD", Book() + ".SAV");
             testsupport::WriteWholeFile(Book() + ".2MD", std::string(64, '\0'));
         },
         "A rebuild of the book \"" + Book() +
             "\" was interrupted; it must be finished before the book can be "
             "opened."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // The folder is emptied and the saved bytes written back, which also clears any .SAV or
        // .2MS left by the previous case.
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            std::filesystem::remove(entry.path());
        for (const auto& [file, contents] : made)
            testsupport::WriteWholeFile(itsFolder / file, std::get<0>(contents));
        c.itsDamage();
        // Both reading commands refuse with status 1 and name the rebuild command.
        for (const char* command : {"stats", "names"}) {
            auto r = RunCli({"book", command, Book()});
            EXPECT_EQ(r.itsExitStatus, 1);
            EXPECT_EQ(r.itsErr, c.itsProblem +
                                    "\nThis book is damaged and should be rebuilt: marvek-cli book rebuild " +
                                    Book() + "\n");
        }
        // The rebuild must recover all MakeBook stored, three positions and one name, and leave no
        // .SAV or .2MS behind.
        auto r = RunCli({"book", "rebuild", Book()});
        EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
        EXPECT_EQ(r.itsOut, "rebuilt " + Book() + ": 3 positions, 1 named positions\n");
        EXPECT_EQ(RunCli({"book", "verify", Book()}).itsExitStatus, 0);
        EXPECT_FALSE(std::filesystem::exists(Book() + ".SAV"));
        EXPECT_FALSE(std::filesystem::exists(Book() + ".2MS"));
    }
}

TEST_F(BookCli, ABookWhoseFilesAreReadOnlyIsReadButNeverChanged) {
    MakeBook();
    // A game for the refused import; since it lies in the folder, Files() proves it untouched as
    // well.
    testsupport::WriteWholeFile(itsFolder / "game.pgn", "[Event \"x\"]\n\n1. d4 d5 *\n");
    for (const char* ext : {".2MD", ".2MX", ".2JD", ".2JX"})
        std::filesystem::permissions(Book() + ext, std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    // Taken after the permission change, so the final comparison covers bytes, permissions and
    // times.
    const auto before = Files();
    const std::string refusal = "The files of the book \"" + Book() +
                                "\" are read-only, so it is opened read-only.  Nothing was changed.\n";
    // Each writing command is refused up front with the same message and status 1.
    const std::vector<std::vector<std::string>> writes = {
        {"book", "name", Book(), "Open", "--line", "e4"},
        {"book", "unname", Book(), "Start"},
        {"book", "import", Book(), itsFolder / "game.pgn"},
    };
    for (const auto& args : writes) {
        auto r = RunCli(args);
        EXPECT_EQ(r.itsExitStatus, 1) << args[1];
        EXPECT_EQ(r.itsErr, refusal) << args[1];
    }
    auto r = RunCli({"book", "rebuild", Book()});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "The files of the book \"" + Book() + "\" are read-only, so it cannot be rebuilt.\n");
    // Reading still works and lists the name MakeBook made.
    r = RunCli({"book", "names", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "Start\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");
    EXPECT_EQ(Files(), before);
}

TEST_F(BookCli, ARebuildThatCannotWorkSaysWhyWithStatusOne) {
    MakeBook();
    // Where the rebuild would move the main file something else stands.
    ASSERT_TRUE(std::filesystem::create_directory(Book() + ".2MS"));
    // The rename onto the directory fails, so nothing reaches standard output, and the system's
    // reason follows the target path.
    auto r = RunCli({"book", "rebuild", Book()});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsOut, "");
    EXPECT_EQ(r.itsErr,
              "There was a problem rebuilding the main database: its data file could not be moved to " +
                  Book() + ".2MS (Is a directory).\n");
    // With the obstacle gone the book opens again, so the failed rebuild left it as it was.
    std::filesystem::remove(Book() + ".2MS");
    EXPECT_EQ(RunCli({"book", "stats", Book()}).itsExitStatus, 0);
}

TEST_F(BookCli, ABookAnotherProgramHoldsNamesThatProgram) {
    MakeBook();
    // The holder is this test process, so the message carries its program name and its process id.
    const std::string holder = "The book \"" + Book() +
                               "\" is open in another program (marvek_tests, process " +
                               std::to_string(getpid()) + ").";
    TStorageSession storage;
    {
        TBook2 held;
        held.Open(Book(), false, false);
        // While a writable handle is open, even stats is refused.
        for (const char* command : {"stats", "rebuild"}) {
            auto r = RunCli({"book", command, Book()});
            EXPECT_EQ(r.itsExitStatus, 1) << command;
            EXPECT_EQ(r.itsErr, holder + "\n") << command;
        }
    }
    // A program that only reads the book shares it with others that read it.
    TBook2 reading;
    reading.Open(Book(), true, false);
    // A write is still refused, now with a hint that read-only opening works, while names only
    // reads and succeeds.
    auto r = RunCli({"book", "name", Book(), "Open", "--line", "e4"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, holder + "  It can be opened read-only.\n");
    r = RunCli({"book", "names", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
}

TEST_F(BookCli, CreateNameListUnnameAndRebuild) {
    auto r = RunCli({"book", "create", itsFolder / "Reper.toire.2MD"});
    ASSERT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "created " + Book() + ".2MD\n");

    EXPECT_EQ(RunCli({"book", "name", Book(), "Sicilian", "--line", "e4 c5"}).itsExitStatus, 0);
    // The book path is taken with or without the .2MD extension.
    EXPECT_EQ(RunCli({"book", "name", Book() + ".2MD", "Start", "--fen", "startpos"}).itsExitStatus, 0);
    r = RunCli({"book", "names", Book()});
    EXPECT_EQ(r.itsOut, "Sicilian\trnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq -\n"
                        "Start\trnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n");

    // A name that does not exist fails with status 1.
    r = RunCli({"book", "unname", Book(), "Nobody"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "no position is named Nobody\n");
    EXPECT_EQ(RunCli({"book", "unname", Book(), "Start"}).itsExitStatus, 0);

    // Naming stored no position records, so the rebuild finds none, and only Sicilian is still
    // named.
    r = RunCli({"book", "rebuild", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "rebuilt " + Book() + ": 0 positions, 1 named positions\n");
    r = RunCli({"book", "stats", Book(), "--json"});
    EXPECT_NE(r.itsOut.find("\"names\":1"), std::string::npos) << r.itsOut;
    EXPECT_NE(r.itsOut.find("\"positions\":0"), std::string::npos) << r.itsOut;
}

TEST_F(BookCli, VerifyFindsARecordThatDisagreesWithItsKey) {
    ASSERT_EQ(RunCli({"book", "create", Book()}).itsExitStatus, 0);
    ASSERT_EQ(RunCli({"book", "name", Book(), "Open", "--line", "e4"}).itsExitStatus, 0);
    auto r = RunCli({"book", "verify", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsOut << r.itsErr;
    // A fresh book with one name is sound: one position file, no positions, one name.
    EXPECT_EQ(r.itsOut, "position files: 1\npositions: 0\nnamed positions: 1\nsound\n");

    // The name stored in the record (slot 1 of the names file) no longer matches its key.
    std::string names = testsupport::ReadWholeFile(Book() + ".2JD");
    // The overwritten byte is the first letter of the name stored in the record, turning Open into
    // Xpen while the key still says Open.
    names[80 + 39] = 'X';
    testsupport::WriteWholeFile(Book() + ".2JD", names);
    r = RunCli({"book", "verify", Book()});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_NE(r.itsOut.find(
                  "fault: names file: the name \"Open\" leads to record 1, which holds the name \"Xpen\""),
              std::string::npos)
        << r.itsOut;
}

TEST_F(BookCli, ShowPrintsARecordAsSeenFromTheBoard) {
    {
        TStorageSession storage;
        TBook2 book;
        ASSERT_TRUE(book.Create(Book()));
        book.Open(Book(), false, false);
        TChessParser parser = testsupport::ParserAt("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
        TPositionRecord start;
        start.SetPosition(StartPosition());
        for (const char* san : {"e4", "d4"}) {
            // Candidates are resolved by parsing SAN at the start position.
            parser.SetMoveText(san);
            ASSERT_TRUE(parser.ParseMove());
            start.AddCandidate(parser.GetChessMove());
        }
        start.Candidate(0).itsMove.itsSymbol = 2; // "!"
        start.Candidate(0).itsGreen = true;
        start.SetInformantRate(3);
        start.SetAssessment(15);
        start.SetOpeningCode("A00");
        start.ScriptList() = {"dde4"};
        TRichTextBuffer comment;
        comment.AppendLine("Best by test.");
        book.UpdateEverything(start, &comment);
        // The position after 1.e4, stored from Black's side of the board.
        TPositionRecord afterE4;
        afterE4.SetPosition(
            testsupport::PackedFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -"));
        afterE4.SetBacksolvedRate(2);
        afterE4.SetBacksolvedCount(5);
        afterE4.SetAssessment(20);
        book.UpdateEverything(afterE4, nullptr);
        book.UpdateBoardName(StartPosition(), "Start");
        book.Close();
    }
    // Each candidate line takes its rate, count and assessment from the record of the position the
    // move leads to. So e4 shows the values stored after 1.e4, and d4, with no such record, shows
    // "not in the book". The backsolved rate, never set on the start record, prints as its
    // default.
    auto r = RunCli({"book", "show", Book(), "--fen", "startpos"});
    ASSERT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "position: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -\n"
                        "name: Start\n"
                        "candidates: 2\n"
                        "  e4!\tmarks green\trate 2 (White slightly better), count 5, assessment 20\n"
                        "  d4\tmarks -\tnot in the book\n"
                        "Informant rate: 3 (equal)\n"
                        "backsolved rate: 9 (none), count 1\n"
                        "assessment: 15\n"
                        "certainty: 3\n"
                        "opening code: A00\n"
                        "reached by: \n"
                        "marks: dde4\n"
                        "comment:\n"
                        "  Best by test.\n");
    r = RunCli({"book", "show", Book(), "--line", "e4", "--json"});
    EXPECT_NE(r.itsOut.find("\"backsolvedRate\":2"), std::string::npos) << r.itsOut;
    // No record exists for the position after 1.d4, so show fails with status 1 and prints that
    // position's FEN.
    r = RunCli({"book", "show", Book(), "--line", "d4"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "not in the book: rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq -\n");
    r = RunCli({"book", "verify", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsOut;
}

TEST_F(BookCli, MistakesAreReportedNotCrashedOn) {
    struct {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{"book", "stats", "/nonexistent/Book"},
         1,
         "no book at /nonexistent/Book (its file /nonexistent/Book.2MD is missing)\n"},
        {{"book", "name", "/nonexistent/Book", "X", "--line", "e4 e6 Ke3"}, 1, "illegal move: Ke3\n"},
    };
    // The illegal move is reported though the book does not exist, so the line is checked before
    // the book is looked for.
    for (const auto& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.itsExitStatus, c.status) << c.args[1];
        EXPECT_EQ(r.itsErr, c.err) << c.args[1];
    }
    // Without --line or --fen no position is given, a usage error with status 2.
    EXPECT_EQ(RunCli({"book", "name", Book(), "X"}).itsExitStatus, 2); // which position?
}

// A full disk is not read-only media: a name that cannot be written says why.
TEST_F(BookCli, NamingOnAFullDiskSaysSo) {
    ASSERT_EQ(RunCli({"book", "create", Book()}).itsExitStatus, 0);
    const struct {
        const char* itsSpace;
        std::string itsErr;
    } cases[] = {
        {"full", "Not enough disk space.\n"},
        {"0", "the book " + Book() + " is on read-only media, so it cannot be changed\n"},
        {"39999", "Not enough disk space.\n"},
    };
    for (const auto& c : cases) {
        // Set for one iteration only. The value after "=" decides the refusal: "0" counts as
        // read-only media, while "full" and "39999" count as a full disk.
        testsupport::TScopedEnvironment space{"MARVEK_TEST_FREE_SPACE", itsFolder.Path() + "=" + c.itsSpace};
        auto r = RunCli({"book", "name", Book(), "Sicilian", "--line", "e4 c5"});
        EXPECT_EQ(r.itsExitStatus, 1) << c.itsSpace;
        EXPECT_EQ(r.itsErr, c.itsErr) << c.itsSpace;
    }
    // No failed attempt stored the name, and the book stays sound.
    EXPECT_EQ(RunCli({"book", "names", Book()}).itsOut, "");
    EXPECT_EQ(RunCli({"book", "verify", Book()}).itsExitStatus, 0);
}

// On a real disk too small for it, an import says so and leaves a sound book; on one just big
// enough it imports every game.
TEST_F(BookCli, ImportOntoARealSmallDiskStopsCleanlyOrCompletes) {
    // 512 KB must run out of space and 4096 KB must import every game, while 1024 KB may do
    // either; each time the book must stay sound.
    for (int kilobytes : {512, 1024, 4096}) {
        testsupport::TSmallDisk disk(kilobytes);
        // GTEST_SKIP returns from the test, so any remaining sizes are skipped too.
        if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk here";
        std::string book = disk / "Book", what = std::to_string(kilobytes) + " KB";
        ASSERT_EQ(RunCli({"book", "create", book}).itsExitStatus, 0) << what;
        auto r = RunCli({"book", "import", book, MARVEK_ECO_PGN});
        // A complete import reports all 2014 games of the file; any other outcome must be the
        // disk-space refusal.
        if (r.itsExitStatus == 0) {
            EXPECT_NE(r.itsOut.find("2014 games were imported"), std::string::npos)
                << what << ": " << r.itsOut;
        } else {
            EXPECT_EQ(r.itsErr, "Not enough disk space.\n") << what;
        }
        EXPECT_EQ(RunCli({"book", "verify", book}).itsExitStatus, 0) << what;
        EXPECT_EQ(RunCli({"book", "stats", book}).itsExitStatus, 0) << what;
        if (kilobytes == 4096) EXPECT_EQ(r.itsExitStatus, 0);
        if (kilobytes == 512) EXPECT_EQ(r.itsExitStatus, 1);
    }
}

} // namespace
} // namespace marvek::test
