// The book's file set and its named positions.

#include "src/book/Book2.h"
#include "src/book/BookVerifier.h"
#include "src/book/PositionKey.h"
#include "src/book/PositionRecord.h"
#include "src/book/RichTextBuffer.h"
#include "src/chess/ChessPosition.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileLock.h"
#include "src/platform/FileSystem.h"
#include "src/storage/StorageSession.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SimplePgn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <unistd.h>

namespace marvek::test {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScratchFolder;

class Book2Test : public ::testing::Test {
protected:
    void TearDown() override {
        itsBook.Close();
        PositionFileSizeLimit() = 1799999999;
        FreeSpaceSeam().Reset();
        FileFaults().Reset();
    }
    std::string Name(const std::string& name = "Book") const { return itsFolder / name; }
    bool Exists(const std::string& name, const std::string& ext) const {
        return FileExists(Name(name) + "." + ext);
    }

    // Fills the open book with the positions after a first move and a reply, each with its line
    // as its comment, spread over position files of a few records each; returns the lines.
    std::vector<std::string> Fill(int count) {
        const char* white[] = {"e4", "d4", "c4", "Nf3", "g3", "b3", "f4", "Nc3"};
        const char* black[] = {"e5", "d5", "c5", "Nf6", "g6", "e6"};
        std::vector<std::string> lines;
        PositionFileSizeLimit() = 20 * kPositionSlotBytes;
        for (int i = 0; i < count; ++i) {
            std::string line = std::string(white[i % 8]) + " " + black[(i / 8) % 6];
            TPositionRecord record;
            record.SetPosition(testsupport::PositionAfter(line));
            TRichTextBuffer comment;
            comment.AppendLine(line);
            itsBook.UpdateEverything(record, &comment);
            lines.push_back(line);
        }
        itsBook.UpdateBoardName(StartPosition(), "Start");
        PositionFileSizeLimit() = 1799999999;
        return lines;
    }

    // Every position of Fill is in the open book with its comment, and the name is there.
    void ExpectFilled(const std::vector<std::string>& lines) {
        EXPECT_EQ(itsBook.PositionCount(), int32_t(lines.size()));
        for (const std::string& line : lines) {
            TPositionRecord record;
            record.SetPosition(testsupport::PositionAfter(line));
            TRichTextBuffer comment;
            EXPECT_TRUE(itsBook.FillInEverything(record, &comment)) << line;
            EXPECT_EQ(comment.PlainTextLines(), std::vector<std::string>{line});
        }
        EXPECT_TRUE(itsBook.ThisBoardNameExists("Start"));
    }

    std::map<std::string, std::string> FilesOfTheBook() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            files[entry.path().filename().string()] = testsupport::ReadWholeFile(entry.path().string());
        return files;
    }

    TScratchFolder itsFolder;
    // Stops the engine before the folder goes, after the books have closed.
    TStorageSession itsStorage;
    TRecordingUserInterface itsUi;
    TBook2 itsBook;
};

TEST_F(Book2Test, FileNamesFollowTheLettersMToV) {
    EXPECT_EQ(TBook2::Extension(1, 'D'), "2MD");
    EXPECT_EQ(TBook2::Extension(2, 'X'), "2NX");
    EXPECT_EQ(TBook2::Extension(10, '$'), "2V$");
    EXPECT_EQ(TBook2::Extension(0, '@'), "2J@");
    EXPECT_EQ(TBook2::CleanBookName("/a.b/My.Book.2MD"), "/a.b/MyBook");
    EXPECT_EQ(TBook2::CleanBookName("plain"), "plain");
}

TEST_F(Book2Test, CreateOverAnOldBookDropsItsLaterPositionFiles) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    PositionFileSizeLimit() = -1;
    itsBook.EnsureRoom();
    itsBook.EnsureRoom();
    EXPECT_EQ(itsBook.PositionFileCount(), 3);
    itsBook.Close();
    EXPECT_TRUE(Exists("Book", "2OD"));

    ASSERT_TRUE(itsBook.Create(Name()));
    EXPECT_FALSE(Exists("Book", "2ND"));
    EXPECT_FALSE(Exists("Book", "2OD"));
    itsBook.Open(Name(), false, false);
    EXPECT_EQ(itsBook.PositionFileCount(), 1);
    EXPECT_EQ(itsBook.PositionCount(), 0);
    EXPECT_EQ(itsBook.NameCount(), 0);
}

TEST_F(Book2Test, ABookInUseIsNotCreatedOver) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    itsBook.UpdateBoardName(StartPosition(), "Kept");
    TBook2 second;
    EXPECT_FALSE(second.Create(Name()));
    EXPECT_EQ(itsUi.Texts().back(), "There was a problem creating the main file for this book.");
    EXPECT_TRUE(itsBook.ThisBoardNameExists("Kept"));
}

TEST_F(Book2Test, TenPositionFilesAtMost) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    PositionFileSizeLimit() = -1;
    for (int i = 0; i < 12; ++i) itsBook.EnsureRoom();
    EXPECT_EQ(itsBook.PositionFileCount(), 10);
    EXPECT_FALSE(Exists("Book", "2WD"));
    itsBook.Close();
    itsBook.Open(Name(), false, false);
    EXPECT_EQ(itsBook.PositionFileCount(), 10);
}

TEST_F(Book2Test, RenameRemovesDotsAndKeepsTheBookOpen) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    itsBook.UpdateBoardName(StartPosition(), "Start");
    ASSERT_TRUE(itsBook.Rename(Name("My.Book.2MD")));
    for (const char* ext : {"2MD", "2MX", "2JD", "2JX"}) {
        EXPECT_TRUE(Exists("MyBook", ext)) << ext;
        EXPECT_FALSE(Exists("Book", ext)) << ext;
    }
    EXPECT_TRUE(itsBook.IsOpen());
    EXPECT_EQ(itsBook.BaseName(), Name("MyBook"));
    EXPECT_TRUE(itsBook.ThisBoardNameExists("Start"));
}

TEST_F(Book2Test, DeleteRemovesEveryFile) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, true); // journaled: the "$" files exist
    EXPECT_TRUE(Exists("Book", "2M$"));
    ASSERT_TRUE(itsBook.Delete());
    EXPECT_TRUE(std::filesystem::is_empty(itsFolder.Path()));
}

TEST_F(Book2Test, ReadOnlyMediaRefusesRenameAndDelete) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    FreeSpaceSeam().Set(itsFolder.Path(), 0);
    EXPECT_FALSE(itsBook.Rename(Name("Other")));
    EXPECT_FALSE(itsBook.Delete());
    EXPECT_TRUE(itsBook.IsOpen());
    EXPECT_TRUE(Exists("Book", "2MD"));
}

TEST_F(Book2Test, ReadOnlyFilesAreLeftAsTheyAreAndOpenReadOnly) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(12);
    itsBook.Close();
    for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_read |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::others_read);
    const auto before = FilesOfTheBook();

    itsBook.Open(Name(), false, false);
    EXPECT_TRUE(itsBook.IsReadOnly());
    EXPECT_TRUE(itsBook.FilesAreReadOnly());
    ExpectFilled(lines);
    TPositionRecord record;
    record.SetPosition(StartPosition());
    EXPECT_THROW(itsBook.UpdateEverything(record, nullptr), EMarvekError);
    itsBook.Close();
    EXPECT_EQ(TBook2::ReadOnlyFilesMessage("Book"),
              "The files of the book \"Book\" are read-only, so it is opened read-only.");

    // Nor is it rebuilt: that would change it.
    try {
        itsBook.Open(Name(), false, false, true, true);
        FAIL() << "rebuilt a book whose files are read-only";
    } catch (const EBookNotOpened& e) {
        EXPECT_EQ(e.Failure(), TBookOpenFailure::kReadOnly);
        EXPECT_EQ(std::string(e.what()),
                  "The files of the book \"" + Name() + "\" are read-only, so it cannot be rebuilt.");
    }
    EXPECT_EQ(FilesOfTheBook(), before);
    for (const auto& [file, bytes] : before) EXPECT_TRUE(IsReadOnly(itsFolder / file)) << file;

    // On read-only media the caller asks for read-only, and that is all.
    FreeSpaceSeam().Set(itsFolder.Path(), 0);
    itsBook.Open(Name(), true, false);
    EXPECT_TRUE(itsBook.IsReadOnly());
    EXPECT_FALSE(itsBook.FilesAreReadOnly());
    itsBook.Close();
    EXPECT_EQ(FilesOfTheBook(), before);
}

TEST_F(Book2Test, OpenFailuresRaiseTheirMessages) {
    EXPECT_THROW(itsBook.Open(Name("Missing"), false, false), EDatabaseProblem);
    ASSERT_TRUE(itsBook.Create(Name()));

    // A book not closed properly opens after a rebuild.
    std::filesystem::remove(Name() + ".2JX");
    try {
        itsBook.Open(Name(), false, false);
        FAIL() << "opened a book without its name index";
    } catch (const EBookNotOpened& e) {
        EXPECT_STREQ(e.what(), "There was a problem opening the name database.");
        EXPECT_EQ(e.HelpContext(), 5010);
        EXPECT_EQ(e.Failure(), TBookOpenFailure::kDamaged);
    }
    EXPECT_EQ(itsBook.ErrorCode(), kBookOpenFailed);
    EXPECT_FALSE(itsBook.IsOpen());
    itsBook.Open(Name(), false, false, true, true);
    EXPECT_TRUE(itsBook.IsOpen());
    EXPECT_TRUE(itsUi.itsShown.empty()); // closing after the failed opens said nothing
}

TEST_F(Book2Test, ABookAnotherProgramHoldsNamesIt) {
    ASSERT_TRUE(itsBook.Create(Name()));
    const std::string holder =
        " is open in another program (marvek_tests, process " + std::to_string(getpid()) + ").";
    struct TCase {
        const char* itsName;
        bool itsHolderReads;
        bool itsWeRead;
        bool itsOpens;
        const char* itsAddition; // after the holder's name
    };
    const TCase cases[] = {
        {"writer blocks a writer", false, false, false, ""},
        {"writer blocks a reader", false, true, false, ""},
        {"reader blocks a writer", true, false, false, "  It can be opened read-only."},
        {"readers share", true, true, true, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        TBook2 other;
        other.Open(Name(), c.itsHolderReads, false);
        try {
            itsBook.Open(Name(), c.itsWeRead, false);
            EXPECT_TRUE(c.itsOpens);
            EXPECT_EQ(itsBook.PositionFileCount(), 1);
        } catch (const EBookNotOpened& e) {
            EXPECT_FALSE(c.itsOpens);
            EXPECT_EQ(std::string(e.what()), "The book \"" + Name() + "\"" + holder + c.itsAddition);
            EXPECT_EQ(e.Failure(), TBookOpenFailure::kInUse);
            EXPECT_EQ(e.ReadOnlyPossible(), c.itsHolderReads);
        }
        itsBook.Close();
        // Nor is it rebuilt under the other program.
        EXPECT_THROW(itsBook.Open(Name(), false, false, true, true), EBookNotOpened);
        EXPECT_TRUE(Exists("Book", "2MD"));
        EXPECT_FALSE(Exists("Book", "2MS"));
    }
    EXPECT_TRUE(itsUi.itsShown.empty());
}

TEST_F(Book2Test, ARebuildCutShortAnywhereIsFinishedByTheNextOpen) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(40);
    ASSERT_GE(itsBook.PositionFileCount(), 3);
    itsBook.Close();
    const auto before = FilesOfTheBook();

    int crashes = 0;
    for (int n = 0; n < 2000; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n));
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            std::filesystem::remove(entry.path());
        for (const auto& [file, bytes] : before) testsupport::WriteWholeFile(itsFolder / file, bytes);
        FileFaults().itsCrashAfterWrites = n;
        bool completed = true;
        try {
            itsBook.Open(Name(), false, false, true, true);
            itsBook.Close();
            completed = FileFaults().itsWrites <= n;
        } catch (const EDatabaseProblem&) {
            completed = false;
        }
        FileFaults().Reset();
        if (!completed) ++crashes;
        // Whatever the crash left, the next open puts the book back together by itself.
        itsBook.Open(Name(), false, false);
        ExpectFilled(lines);
        itsBook.Close();
        for (const auto& [file, bytes] : FilesOfTheBook()) EXPECT_NE(file.back(), 'S') << file;
        if (completed) break;
    }
    EXPECT_GE(crashes, 10);
}

// A rebuild running in another program holds its working copy: an open, read-write or read-only,
// says so and leaves every file as it is, and once it has ended the book opens.
TEST_F(Book2Test, ABookBeingRebuiltElsewhereIsLeftToThatRebuild) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(10);
    itsBook.Close();

    TFileClaim running;
    ASSERT_EQ(running.Claim(Name() + ".2MD"), 0);
    std::filesystem::rename(Name() + ".2MD", Name() + ".2MS");
    testsupport::WriteWholeFile(Name() + ".2MD", std::string(40, '\7'));
    const auto during = FilesOfTheBook();
    for (bool readOnly : {false, true}) {
        try {
            itsBook.Open(Name(), readOnly, false);
            ADD_FAILURE() << "opened a book being rebuilt";
        } catch (const EBookNotOpened& e) {
            EXPECT_STREQ(e.what(),
                         ("The book \"" + Name() +
                          "\" is being rebuilt by another program.  Try again when it has finished.")
                             .c_str());
            EXPECT_EQ(e.Failure(), TBookOpenFailure::kInUse);
        }
        EXPECT_EQ(FilesOfTheBook(), during) << readOnly;
    }

    // The rebuild died where it was: the next open finishes it.
    running.Release();
    itsBook.Open(Name(), false, false);
    ExpectFilled(lines);
}

// A rebuild in another program may begin after an open has looked for working copies and die
// before it finishes, leaving its working copy beside the file the open took, or, rolled back,
// take that file from under it. What is written afterwards must survive the next open, which
// finishes or rolls back that rebuild.
TEST_F(Book2Test, ARebuildThatDiesElsewhereWhileTheBookOpensUndoesNothingWrittenAfter) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(10);
    itsBook.Close();
    const auto before = FilesOfTheBook();
    struct TCase {
        const char* itsName;
        const char* itsOpened; // the file whose open the other program's steps come before
        const char* itsData;   // the database file it rebuilt
        bool itsRolledBack;    // removed and put back (else left beside its working copy)
    };
    const TCase cases[] = {
        {"names, finished but its working copy left", ".2JD", ".2JD", false},
        {"main file, finished but its working copy left", ".2MD", ".2MD", false},
        {"names, rolled back from under the open", ".2JX", ".2JD", true},
        {"main file, rolled back from under the open", ".2MX", ".2MD", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            std::filesystem::remove(entry.path());
        for (const auto& [file, bytes] : before) testsupport::WriteWholeFile(itsFolder / file, bytes);
        const std::string data = Name() + c.itsData;
        const std::string copy = data.substr(0, data.size() - 1) + "S";
        int fired = 0;
        FileFaults().itsOnOpen = [&](const std::string& path) {
            if (path != Name() + c.itsOpened) return;
            FileFaults().itsOnOpen = nullptr;
            ++fired;
            if (c.itsRolledBack) {
                // The same bytes under a new file: what the open holds has lost its name.
                std::filesystem::copy_file(data, copy);
                std::filesystem::remove(data);
                std::filesystem::rename(copy, data);
            } else {
                std::filesystem::copy_file(data, copy);
            }
        };
        itsBook.Open(Name(), false, false);
        FileFaults().itsOnOpen = nullptr;
        EXPECT_EQ(fired, 1);
        // A name, and a change to a position of the first position file.
        itsBook.UpdateBoardName(testsupport::PositionAfter("e4 e5"), "Written after");
        TPositionRecord record;
        record.SetPosition(testsupport::PositionAfter(lines[0]));
        TRichTextBuffer comment;
        comment.AppendLine("written after");
        itsBook.UpdateEverything(record, &comment);
        itsBook.Close();

        itsBook.Open(Name(), false, false);
        TPackedPosition named;
        EXPECT_TRUE(itsBook.GetBoardForThisName("Written after", named));
        EXPECT_TRUE(named == testsupport::PositionAfter("e4 e5"));
        comment.Clear();
        EXPECT_TRUE(itsBook.FillInEverything(record, &comment));
        EXPECT_EQ(comment.PlainTextLines(), std::vector<std::string>{"written after"});
        EXPECT_EQ(itsBook.PositionCount(), int32_t(lines.size()));
        EXPECT_TRUE(itsBook.ThisBoardNameExists("Start"));
        itsBook.Close();
        EXPECT_FALSE(FileExists(copy));
    }
}

// Files deleted or moved from outside while the book is open are noticed before a write, which
// would go into files no name leads to any more.
TEST_F(Book2Test, AChangeToABookWhoseFilesWereDeletedMeanwhileIsRefused) {
    for (const char* gone : {".2MD", ".2JX"}) {
        SCOPED_TRACE(gone);
        ASSERT_TRUE(itsBook.Create(Name()));
        itsBook.Open(Name(), false, false);
        std::filesystem::remove(Name() + gone);
        TPositionRecord record;
        record.SetPosition(StartPosition());
        try {
            itsBook.UpdateEverything(record, nullptr);
            ADD_FAILURE() << "wrote into a deleted file";
        } catch (const EDatabaseProblem& e) {
            EXPECT_STREQ(e.what(),
                         ("The files of the book \"" + Name() +
                          "\" have been moved or deleted by another program since it was opened, so "
                          "this change cannot be saved.  Close the book and open it again.")
                             .c_str());
        }
        EXPECT_THROW(itsBook.UpdateBoardName(StartPosition(), "Start"), EDatabaseProblem);
        itsBook.Close();
    }
}

TEST_F(Book2Test, AWorkingCopyOfTheOldSharedNameIsGivenBackToItsDatabase) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(40);
    ASSERT_GE(itsBook.PositionFileCount(), 3);
    itsBook.Close();
    const auto before = FilesOfTheBook();
    struct TCase {
        const char* itsName;
        const char* itsMoved; // the data file a rebuild had moved to NAME.SAV (or NAME.2xS)
        const char* itsWorkingCopy;
        bool itsRemade; // whether it had begun to write the new data file
    };
    const TCase cases[] = {
        {"main file, just moved", "2MD", "SAV", false},
        {"main file, half copied", "2MD", "SAV", true},
        {"second position file, just moved", "2ND", "SAV", false},
        {"third position file, half copied", "2OD", "SAV", true},
        {"names file, half copied", "2JD", "SAV", true},
        {"main file, its own working copy", "2MD", "2MS", false},
        {"names file, its own working copy", "2JD", "2JS", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        for (const auto& entry : std::filesystem::directory_iterator(itsFolder.Path()))
            std::filesystem::remove(entry.path());
        for (const auto& [file, bytes] : before) testsupport::WriteWholeFile(itsFolder / file, bytes);
        std::filesystem::rename(Name() + "." + c.itsMoved, Name() + "." + c.itsWorkingCopy);
        if (c.itsRemade) testsupport::WriteWholeFile(Name() + "." + c.itsMoved, std::string(100, '\0'));
        EXPECT_TRUE(TBook2::Exists(Name()));

        // Reading alone cannot finish the rebuild; it says so.
        try {
            itsBook.Open(Name(), true, false);
            FAIL() << "opened a book whose rebuild was not finished";
        } catch (const EBookNotOpened& e) {
            EXPECT_EQ(e.Failure(), TBookOpenFailure::kDamaged);
        }
        itsBook.Open(Name(), false, false);
        ExpectFilled(lines);
        itsBook.Close();
        EXPECT_FALSE(Exists("Book", "SAV"));
        EXPECT_FALSE(Exists("Book", c.itsWorkingCopy));
    }
}

TEST_F(Book2Test, AFailedRebuildIsReportedAndLeavesTheBook) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    const auto lines = Fill(10);
    itsBook.Close();
    FileFaults().Reset();
    FileFaults().itsFailRenameAt = 1;
    try {
        itsBook.Open(Name(), false, false, true, true);
        FAIL() << "a failed rebuild went unreported";
    } catch (const EBookNotOpened& e) {
        EXPECT_EQ(std::string(e.what()),
                  "There was a problem rebuilding the main database: its data file could "
                  "not be moved to " +
                      Name() + ".2MS (Input/output error).");
    }
    FileFaults().Reset();
    EXPECT_FALSE(itsBook.IsOpen());
    itsBook.Open(Name(), false, false);
    ExpectFilled(lines);
}

TEST_F(Book2Test, NamesMoveBetweenPositions) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    TPackedPosition a = StartPosition();
    TPackedPosition b = testsupport::PackedFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -");
    itsBook.UpdateBoardName(a, "Alpha");
    itsBook.UpdateBoardName(a, "Beta"); // a second name replaces the first
    EXPECT_FALSE(itsBook.ThisBoardNameExists("Alpha"));
    itsBook.UpdateBoardName(b, "Beta"); // the name moves to the other position
    std::string name;
    EXPECT_FALSE(itsBook.GetNameForThisBoard(a, name));
    ASSERT_TRUE(itsBook.GetNameForThisBoard(b, name));
    EXPECT_EQ(name, "Beta");

    itsBook.UpdateBoardName(a, "Gamma");
    EXPECT_TRUE(itsBook.RenameBoard("Gamma", "Beta")); // b loses Beta
    EXPECT_FALSE(itsBook.GetNameForThisBoard(b, name));
    TPackedPosition found;
    ASSERT_TRUE(itsBook.GetBoardForThisName("Beta", found));
    EXPECT_EQ(found, a);
    EXPECT_EQ(itsBook.NameCount(), 1);

    EXPECT_FALSE(itsBook.RenameBoard("Nobody", "X"));
    EXPECT_EQ(itsUi.Texts().back(), "CBook.RenameBoard() called with bad key.");
    EXPECT_FALSE(itsBook.DeleteBoardName("Nobody"));

    // Renamed names survive a rebuild of the names index.
    itsBook.Close();
    itsBook.Open(Name(), false, false, true, false);
    ASSERT_TRUE(itsBook.GetBoardForThisName("Beta", found));
    EXPECT_EQ(found, a);
}

TEST_F(Book2Test, NamesAreExactPositionsAndStepInKeyOrder) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    TPackedPosition start = StartPosition();
    TChessPosition twin;
    twin.SetPosition(start);
    twin.SwapSides(); // colours reversed and the other side to move: Black to move here
    itsBook.UpdateBoardName(twin.GetPosition(), "Twin");
    std::string name;
    EXPECT_FALSE(itsBook.GetNameForThisBoard(start, name));

    TPackedPosition other = testsupport::PackedFromFen("4k3/8/8/8/8/8/8/4K3 w - -");
    itsBook.UpdateBoardName(other, std::string(50, 'z')); // cut to 41
    EXPECT_TRUE(itsBook.ThisBoardNameExists(std::string(41, 'z')));
    std::string walk;
    std::vector<std::string> order;
    while (itsBook.NextBoardName(walk)) order.push_back(walk);
    EXPECT_EQ(order, (std::vector<std::string>{"Twin", std::string(41, 'z')}));
    walk = std::string(41, 'z');
    ASSERT_TRUE(itsBook.PreviousBoardName(walk));
    EXPECT_EQ(walk, "Twin");
    EXPECT_FALSE(itsBook.PreviousBoardName(walk));

    // A cut never splits a character: 39 letters and "é" (2 bytes) and more keep 41 bytes whole;
    // one letter more and the "é" would straddle the limit, so it goes.
    const std::string accented = std::string(39, 'a') + "\xC3\xA9" + "xyz";
    itsBook.UpdateBoardName(testsupport::PackedFromFen("4k3/8/8/8/8/8/8/3K4 w - -"), accented);
    EXPECT_TRUE(itsBook.ThisBoardNameExists(accented.substr(0, 41)));
    const std::string straddling = std::string(40, 'b') + "\xC3\xA9";
    itsBook.UpdateBoardName(testsupport::PackedFromFen("4k3/8/8/8/8/8/8/2K5 w - -"), straddling);
    EXPECT_TRUE(itsBook.GetNameForThisBoard(testsupport::PackedFromFen("4k3/8/8/8/8/8/8/2K5 w - -"), name));
    EXPECT_EQ(name, std::string(40, 'b'));
}

TEST_F(Book2Test, VerifyListsAStoredBoardWithoutKingsAsAFault) {
    ASSERT_TRUE(itsBook.Create(Name()));
    itsBook.Open(Name(), false, false);
    // Without castling rights, so that the canonical form depends on where the king stands.
    const TPackedPosition kings = testsupport::PackedFromFen("4k3/8/8/3p4/8/8/8/4K3 w - -");
    TPositionRecord record;
    record.SetPosition(kings);
    TRichTextBuffer comment;
    comment.AppendLine("start");
    itsBook.UpdateEverything(record, &comment);
    ASSERT_TRUE(itsBook.IsInBook(kings));
    itsBook.Close();

    // Damage the record and its key alike: the stored board loses its kings, so it has no
    // canonical form to be compared with.
    TIsamKey key = PositionKey(kings);
    std::string stored(reinterpret_cast<const char*>(key.data()) + 1, kPositionKeyLength);
    TPackedPosition kingless;
    std::memcpy(kingless.itsBytes.data(), stored.data(), stored.size());
    for (int rank = 0; rank < 8; ++rank)
        for (int file = 0; file < 8; ++file) {
            int square = MakeSquare(file, rank);
            if (kingless.Piece(square) == kWhiteKing || kingless.Piece(square) == kBlackKing)
                kingless.SetPiece(kEmpty, square);
        }
    std::string damaged(reinterpret_cast<const char*>(kingless.itsBytes.data()), kPositionKeyLength);
    for (const char* ext : {"2MD", "2MX"}) {
        std::string bytes = testsupport::ReadWholeFile(Name() + "." + ext);
        size_t at = bytes.find(stored);
        ASSERT_NE(at, std::string::npos) << ext;
        bytes.replace(at, stored.size(), damaged);
        testsupport::WriteWholeFile(Name() + "." + ext, bytes);
    }

    TBookVerifyReport report = VerifyBook(Name());
    ASSERT_EQ(report.itsFaults.size(), 1u);
    EXPECT_NE(report.itsFaults[0].find("has no king of the side to move"), std::string::npos)
        << report.itsFaults[0];
}

TEST_F(Book2Test, ANamesFileOfOtherSlotsIsDamaged) {
    // Names are read into 80-byte slots; a names file that says its slots are larger is refused
    // on opening and reported by the verifier, never read into them.
    ASSERT_TRUE(itsBook.Create(Name()));
    BTSetExtensions("2JD", "2JX", "2J$");
    const TKeyDescription keys[] = {{kMaxNameLength, false}};
    BTCreateDatabase(Name(), 2 * kNameSlotBytes, 1, keys);
    ASSERT_TRUE(IsamOK());
    EXPECT_THROW(itsBook.Open(Name(), false, false), EDatabaseProblem);
    EXPECT_FALSE(itsBook.IsOpen());
    TBookVerifyReport report = VerifyBook(Name());
    ASSERT_EQ(report.itsFaults.size(), 1u);
    EXPECT_EQ(report.itsFaults[0], "names file: its slots hold 160 bytes, not 80");
}

} // namespace
} // namespace marvek::test
