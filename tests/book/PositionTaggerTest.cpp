// The position tagger: a scratch set of positions on disk whose files go with the tagger.

#include "src/book/PositionTagger.h"

#include "src/book/PositionKey.h"

#include "src/platform/Errors.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "tests/storage/IsamTestBase.h"
#include "tests/support/ChessFixtures.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

#include <functional>

namespace marvek::test {
namespace {

using marvek::testsupport::PackedFromFen;
using marvek::testsupport::TRecordingUserInterface;

// Tests build on IsamTest for scratch paths and the storage engine, and use a free-space seam that
// they can set per folder.
class PositionTaggerTest : public IsamTest {
protected:
    void TearDown() override {
        // The seam is reset before the base teardown, so a free-space figure set by one test never
        // reaches the next.
        FreeSpaceSeam().Reset();
        IsamTest::TearDown();
    }

    // The value stored with a position, read from the files once the tagger has closed them.
    int32_t StoredValue(const std::string& base, const TPackedPosition& position) {
        // The open must look for the tagger's own extensions, or it would not find the files the
        // tagger wrote.
        BTSetExtensions(TPositionTagger::kDataExtension, TPositionTagger::kIndexExtension,
                        TPositionTagger::kJournalExtension);
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, base, true, false);
        EXPECT_TRUE(IsamOK()) << IsamError();
        // Key number 1 holds the positions; a failed lookup turns into -1, so a missing entry
        // shows up as a wrong value.
        RecRef value = BTFindKey(db, 1, PositionKey(position));
        if (!IsamOK()) value = -1;
        // Exactly one entry is expected: in the first test a position and its mirror are tagged,
        // and they must share one key.
        EXPECT_EQ(BTKeyEntryCount(db, 1), 1);
        BTCloseDatabase(db);
        return value;
    }

    const TPackedPosition itsE4 = PackedFromFen("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // The colour mirror of itsE4: Black has played e5 and it is White to move, so it should map to
    // the same key as itsE4.
    const TPackedPosition itsE4Reversed =
        PackedFromFen("rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    // An unrelated position that must never match either of the two above.
    const TPackedPosition itsD4 = PackedFromFen("rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1");
};

TEST_F(PositionTaggerTest, TaggingTwiceKeepsOneEntryWithTheFirstValue) {
    TPositionTagger tagger;
    tagger.OpenTagFile(Base("Tags"));
    ASSERT_TRUE(tagger.IsOpen());
    EXPECT_FALSE(tagger.BoardIsTagged(itsE4));
    tagger.AddBoard(itsE4, 1);
    // The mirror maps to the existing key, so this add leaves the stored value at 1 instead of
    // replacing it with 5.
    tagger.AddBoard(itsE4Reversed, 5);
    EXPECT_TRUE(tagger.BoardIsTagged(itsE4));
    EXPECT_TRUE(tagger.BoardIsTagged(itsE4Reversed));
    EXPECT_FALSE(tagger.BoardIsTagged(itsD4));
    tagger.CloseTagFile();
    // Checked from the files after closing, which shows that the first value was written through.
    EXPECT_EQ(StoredValue(Base("Tags"), itsE4), 1);
}

TEST_F(PositionTaggerTest, OpeningStartsAnEmptySetAndEmptyingClearsIt) {
    TPositionTagger tagger;
    tagger.OpenTagFile(Base("Tags"));
    tagger.AddBoard(itsE4, 1);
    tagger.CloseTagFile();
    // Reopening under the same name discards what was tagged before.
    tagger.OpenTagFile(Base("Tags"));
    EXPECT_FALSE(tagger.BoardIsTagged(itsE4));
    // Moving to another name leaves nothing behind under the first.
    tagger.OpenTagFile(Base("Other"));
    EXPECT_TRUE(MatchingFiles(Base("Tags")).empty());

    tagger.AddBoard(itsE4, 1);
    tagger.AddBoard(itsD4, 1);
    // Emptying clears the set but leaves it open, so the adds that follow still work.
    tagger.EmptyTagFile();
    EXPECT_FALSE(tagger.BoardIsTagged(itsE4));
    EXPECT_FALSE(tagger.BoardIsTagged(itsD4));
    tagger.AddBoard(itsD4, 1);
    EXPECT_TRUE(tagger.BoardIsTagged(itsD4));
}

// The files vanish with the tagger, whether or not it was closed first, and with them any other
// file of the same base name.
TEST_F(PositionTaggerTest, ARelativeNameLivesInTheTemporaryFolderAndVanishesWithTheTagger) {
    // With the home folder pointed at the scratch folder, the relative name "Book2PGN" expands to
    // its Temp subfolder.
    marvek::testsupport::TScopedEnvironment home("MARVEK_HOME", itsFolder.Path());
    // Runs once with the tagger destroyed while still open and once after an explicit close.
    for (bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst);
        std::string base = itsFolder / "Temp/Book2PGN";
        {
            TPositionTagger tagger;
            tagger.OpenTagFile("Book2PGN");
            EXPECT_EQ(tagger.ExpandedBasePath(), base);
            tagger.AddBoard(itsE4, 1);
            // A file the tagger never made, but with the same base name, which must also disappear
            // when the tagger goes.
            WriteWholeFileBytes(base + ".OLD", {'x'});
            EXPECT_EQ(MatchingFiles(base),
                      (std::vector<std::string>{base + ".$$$", base + ".$$I", base + ".OLD"}));
            if (closeFirst) tagger.CloseTagFile();
        }
        EXPECT_TRUE(MatchingFiles(base).empty());
    }
}

TEST_F(PositionTaggerTest, WhileClosedEveryOperationIsAnInternalError) {
    TPositionTagger tagger;
    const TPackedPosition e4 = itsE4;
    // The lambdas hold e4 by reference; it outlives the loop.
    std::vector<std::function<void(TPositionTagger&)>> calls = {
        [&](TPositionTagger& t) { t.AddBoard(e4, 1); },
        [&](TPositionTagger& t) { t.BoardIsTagged(e4); },
        [&](TPositionTagger& t) { t.EmptyTagFile(); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        // A tagger that was never opened throws EInternalError for each operation.
        EXPECT_THROW(calls[i](tagger), EInternalError);
    }
}

TEST_F(PositionTaggerTest, TooLittleFreeSpaceRefusesATag) {
    TPositionTagger tagger;
    tagger.OpenTagFile(Base("Tags"));
    // The seam reports 39999 as the free space of the scratch folder; that figure is enough to
    // make the add refuse.
    FreeSpaceSeam().Set(itsFolder.Path(), 39999);
    try {
        tagger.AddBoard(itsE4, 1);
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseProblem& problem) {
        EXPECT_STREQ(problem.what(), "Not enough disk space.");
        EXPECT_EQ(problem.HelpContext(), 5010);
    }
    // After the refusal the tagger still answers lookups, and nothing was stored.
    EXPECT_FALSE(tagger.BoardIsTagged(itsE4));
}

TEST_F(PositionTaggerTest, AFailedCreationIsShownAndAFailedOpenThrows) {
    TRecordingUserInterface ui;
    TPositionTagger tagger;
    std::string missing = Base("no such folder/Tags");
    // A folder that does not exist makes creation fail; this shows a message through the user
    // interface instead of throwing, and leaves the tagger closed.
    tagger.OpenTagFile(missing);
    EXPECT_FALSE(tagger.IsOpen());
    EXPECT_EQ(ui.Texts(), std::vector<std::string>{"Problem creating temporary file " + missing});

    // The files can be made, but the engine is not there to open them.
    BTStopEngine();
    try {
        tagger.OpenTagFile(Base("Tags"));
        ADD_FAILURE() << "no exception";
    } catch (const EDatabaseProblem& problem) {
        EXPECT_STREQ(problem.what(), "The temporary file could not be opened. Error=10455");
        EXPECT_EQ(problem.HelpContext(), 5010);
    }
    // A failed open leaves the tagger closed, just like a failed creation.
    EXPECT_FALSE(tagger.IsOpen());
}

} // namespace
} // namespace marvek::test
