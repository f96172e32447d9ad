// The book window's hold on its book: new books, opening with and without the training counts,
// and failures that leave no book open.

#include "src/bookwindow/BookWindow.h"

#include "src/book/Book2.h"
#include "src/book/BookTrainingDatabase.h"
#include "src/chess/ChessPosition.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/storage/StorageSession.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

namespace marvek::test {
namespace {

using testsupport::TRecordingUserInterface;
using testsupport::TScratchFolder;

// Members are built in the order declared and destroyed in reverse, so the window is torn down
// before the storage session and the scratch folder it uses.
class BookWindowTest : public ::testing::Test {
protected:
    // Joins the name onto the scratch folder; the default "Book" is the name most tests open.
    std::string Path(const std::string& name = "Book") const { return itsFolder / name; }

    TScratchFolder itsFolder;
    TStorageSession itsStorage;
    TRecordingUserInterface itsUi;
    TBookWindow itsWindow;
};

TEST_F(BookWindowTest, ANewBookReplacesTheOldOneAndHoldsTheStartPosition) {
    // An old book of the name, with its saved line.
    {
        // The inner scope ends this window's life, so the old book's files are on disk but no
        // window holds them when the new one is created over them.
        TBookWindow old;
        old.OpenBook(Path(), {.itsNew = true});
    }
    // Stray .2B1 and .2B2 files stand beside the old book; creating the new book is expected to
    // remove both.
    testsupport::WriteWholeFile(Path() + ".2B1", "line");
    testsupport::WriteWholeFile(Path() + ".2B2", "start");

    itsWindow.OpenBook(Path(), {.itsNew = true, .itsSafeSave = true});
    EXPECT_TRUE(itsWindow.BookOpen());
    EXPECT_EQ(itsWindow.BookName(), Path());
    // The caption is the bare name, without the folder.
    EXPECT_EQ(itsWindow.Caption(), "Book");
    EXPECT_FALSE(itsWindow.ReadOnly());
    EXPECT_TRUE(itsWindow.Book().IsSafeSave());
    // A new book holds exactly one position, the start position.
    EXPECT_EQ(itsWindow.PositionCount(), 1);
    EXPECT_TRUE(itsWindow.Book().IsInBook(StartPosition()));
    EXPECT_FALSE(FileExists(Path() + ".2B1"));
    EXPECT_FALSE(FileExists(Path() + ".2B2"));
    // A book created for writing also gets its training-count data file.
    EXPECT_TRUE(FileExists(Path() + "." + TBookTrainingDatabase::kDataExtension));
    // Nothing was shown to the user.
    EXPECT_TRUE(itsUi.itsShown.empty());

    itsWindow.CloseBook();
    EXPECT_FALSE(itsWindow.BookOpen());
    EXPECT_EQ(itsWindow.PositionCount(), 0);
    EXPECT_EQ(itsWindow.BookName(), "");
    // A second close with no book open must neither throw nor change state.
    itsWindow.CloseBook(); // nothing open: nothing happens
}

TEST_F(BookWindowTest, AReadOnlyBookLeavesItsTrainingCountsAlone) {
    TBook2 book;
    ASSERT_TRUE(book.Create(Path()));
    itsWindow.OpenBook(Path(), {.itsReadOnly = true});
    EXPECT_TRUE(itsWindow.ReadOnly());
    EXPECT_EQ(itsWindow.PositionCount(), 0);
    // Opening read-only creates no training-count file.
    EXPECT_FALSE(FileExists(Path() + "." + TBookTrainingDatabase::kDataExtension));

    // Opened again for writing, the window closes the first book and opens the counts.
    itsWindow.OpenBook(Path(), {});
    EXPECT_FALSE(itsWindow.ReadOnly());
    EXPECT_TRUE(FileExists(Path() + "." + TBookTrainingDatabase::kDataExtension));
}

TEST_F(BookWindowTest, AFailedOpenLeavesNoBookAndARebuildRepairs) {
    itsWindow.OpenBook(Path(), {.itsNew = true});
    itsWindow.CloseBook();
    // Removing the .2MX and .2JX files leaves the book damaged, so a plain open of it fails.
    RemoveFile(Path() + ".2MX");
    RemoveFile(Path() + ".2JX");

    // A second book is open first, so the test can see that the failed open leaves no book open,
    // not even this one.
    itsWindow.OpenBook(Path("Other"), {.itsNew = true});
    EXPECT_THROW(itsWindow.OpenBook(Path(), {}), EDatabaseProblem);
    EXPECT_FALSE(itsWindow.BookOpen());
    EXPECT_EQ(itsWindow.BookName(), "");
    // A book that does not exist raises as well, since itsNew is not set.
    EXPECT_THROW(itsWindow.OpenBook(Path("Missing"), {}), EDatabaseProblem);

    // With itsRebuild the damaged book opens again and once more holds the start position.
    itsWindow.OpenBook(Path(), {.itsRebuild = true});
    EXPECT_EQ(itsWindow.PositionCount(), 1);
}

TEST_F(BookWindowTest, ABookThatCannotBeCreatedRaises) {
    // A folder in the way of the data file.
    ASSERT_EQ(CreateFolder(Path() + ".2MD"), 0);
    EXPECT_THROW(itsWindow.OpenBook(Path(), {.itsNew = true}), EDatabaseProblem);
    EXPECT_FALSE(itsWindow.BookOpen());
    // The failure is both thrown and shown to the user.
    EXPECT_FALSE(itsUi.itsShown.empty());
}

} // namespace
} // namespace marvek::test
