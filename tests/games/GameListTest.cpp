// The game list's 124-byte records and counters, and the game-file list in GAMES.INI.
#include "src/games/GameList.h"

#include <gtest/gtest.h>

#include "src/games/GameFileList.h"
#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/IniFile.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::test {
namespace {

using testsupport::TScratchFolder;

// Three records are added and the file's raw bytes are read back; each record takes 124 bytes, so
// three make 372.
TEST(GameList, RecordsHoldTheirFieldsInTheirPlaces) {
    TScratchFolder folder;
    std::string path = folder / "$SEARCH$.$$$";
    {
        TGameList list;
        ASSERT_TRUE(list.Create(path));
        // The 35-character site is longer than its field, so the record keeps only its first 30
        // characters, as the check on entry 0 below shows.
        TGameSummary summary{"0",   "Event", std::string(35, 's'), "Tal", "Smyslov", "19590917", "1",
                             "1-0", "B10"};
        // Add returns 0 when the record is written; its first two arguments fill the record's
        // first eight bytes.
        ASSERT_EQ(list.Add(3, 0xFFFFFFF0u, summary), 0);
        summary.itsResult = "1/2-1/2";
        ASSERT_EQ(list.Add(0, 7, summary), 0);
        summary.itsResult = "?";
        ASSERT_EQ(list.Add(0, 8, summary), 0);
        std::vector<uint8_t> bytes = testsupport::ReadWholeFileBytes(path);
        ASSERT_EQ(bytes.size(), 3u * 124);
        // Bytes 0-3 hold Add's first argument 3 and bytes 4-7 the offset 0xFFFFFFF0, both low byte
        // first; byte 8 is 30, the length of the cut site in bytes 9-38.
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 9),
                  (std::vector<uint8_t>{3, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0xFF, 30}));
        // The white name's length byte follows the 30 site bytes: 8 + 1 + 30 = 39, and "Tal" has 3
        // characters.
        EXPECT_EQ(bytes[39], 3);
        // Of the date "19590917" only the year is kept, as the length byte 4 and four digits
        // starting at byte 101.
        EXPECT_EQ(std::string(bytes.begin() + 101, bytes.begin() + 106), "\x04"
                                                                         "1959");
        // Result and ECO are stored the same way, a length byte and then the text; "B10" at bytes
        // 120-123 ends the record at its 124th byte.
        EXPECT_EQ(std::string(bytes.begin() + 112, bytes.begin() + 116), "\x03"
                                                                         "1-0");
        EXPECT_EQ(std::string(bytes.begin() + 120, bytes.begin() + 124), "\x03"
                                                                         "B10");
        TGameListEntry entry;
        ASSERT_TRUE(list.Entry(0, entry));
        EXPECT_EQ(entry.itsOffset, 0xFFFFFFF0u);
        EXPECT_EQ(entry.itsSite, std::string(30, 's'));
        EXPECT_EQ(entry.itsBlack, "Smyslov");
        // Entries are numbered from 0, so with three records index 3 is past the end and Entry
        // returns false.
        EXPECT_FALSE(list.Entry(3, entry));
        // The counts come from the three results: one 1-0, one 1/2-1/2, no 0-1 and one "?", giving
        // "1-1-0-1".
        EXPECT_EQ(list.Statistics(), "1-1-0-1");
        // Clear resets the counts and empties the file on disk; the empty list shows only three
        // counts.
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Statistics(), "0-0-0");
        EXPECT_EQ(testsupport::FileSizeOf(path), 0);
    }
    // Leaving the scope destroys the list, and its file is gone with it.
    EXPECT_FALSE(FileExists(path));
    // The recording interface captures the text that a failed Create shows.
    testsupport::TRecordingUserInterface ui;
    TGameList list;
    // The folder doesn't exist, so the file can't be made; Create returns false and reports the
    // problem.
    EXPECT_FALSE(list.Create(folder / "no/such/folder/$SEARCH$.$$$"));
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{"There was a problem creating the $SEARCH$.$$$ temporary file."}));
}

// PGNFile2 is absent, so reading stops there: PGNFile3 is never read and the list holds two files.
TEST(GameFileList, ReadUntilTheFirstGapAndWrittenAfresh) {
    TScratchFolder folder;
    std::string ini = folder / "GAMES.INI";
    testsupport::WriteWholeFile(ini, "[GameFiles]\nPGNFile0=/a.pgn\nPGNFileChecked0=1\nPGNFile1=/b.gm2\n"
                                     "PGNFile3=/after-gap.pgn\n[Other]\nKept=yes\n");
    TGameFileList files;
    files.Read(ini);
    ASSERT_EQ(files.Count(), 2u);
    // A file with no PGNFileChecked key reads as unchecked.
    EXPECT_TRUE(files.IsChecked(0));
    EXPECT_FALSE(files.IsChecked(1));
    // Name throws EMarvekError for an index past the end.
    EXPECT_THROW(files.Name(2), EMarvekError);
    // The generation is kept so that the test can see Add change it.
    unsigned generation = files.Generation();
    testsupport::TRecordingUserInterface ui;
    // An empty selection removes nothing, returns false and tells the user that no file is
    // highlighted.
    EXPECT_FALSE(files.Remove({}));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{"No file is highlighted."}));
    // Index 0 given twice removes the first file once, leaving /b.gm2 as the only entry before the
    // add.
    EXPECT_TRUE(files.Remove({0, 0}));
    // Added with no second argument, the file is checked, as PGNFileChecked1 shows after the
    // write.
    files.Add("/c.pgn");
    EXPECT_NE(files.Generation(), generation);
    ASSERT_EQ(files.Write(ini), 0);
    TIniFile written(ini);
    // The section is written afresh: the two remaining files are numbered 0 and 1, each with a
    // checked key, the stale PGNFile3 is gone, and the [Other] section is kept.
    EXPECT_EQ(written.ReadSection("GameFiles"),
              (std::vector<std::string>{"PGNFile0", "PGNFileChecked0", "PGNFile1", "PGNFileChecked1"}));
    EXPECT_EQ(written.ReadString("GameFiles", "PGNFile1", ""), "/c.pgn");
    EXPECT_TRUE(written.ReadBool("GameFiles", "PGNFileChecked1", false));
    EXPECT_EQ(written.ReadString("Other", "Kept", ""), "yes");
}

// Both lists read the same file; mine writes after theirs, and its write applies only mine's own
// removal and addition to what theirs left on disk.
TEST(GameFileList, AWriteReplaysItsOwnChangesOnWhatOthersWrote) {
    TScratchFolder folder;
    std::string ini = folder / "GAMES.INI";
    testsupport::WriteWholeFile(ini, "[GameFiles]\nPGNFile0=/a.pgn\nPGNFileChecked0=1\nPGNFile1=/b.pgn\n"
                                     "PGNFileChecked1=1\n");
    TGameFileList mine, theirs;
    mine.Read(ini);
    theirs.Read(ini);
    theirs.Add("/c.pgn");
    // Index 1 is /b.pgn; unchecking it survives mine's later write, because mine never touched
    // that entry.
    theirs.SetChecked(1, false);
    ASSERT_EQ(theirs.Write(ini), 0);
    // Index 0 is /a.pgn, which theirs kept; mine's write still removes it.
    mine.Remove({0});
    mine.Add("/d.pgn", false);
    ASSERT_EQ(mine.Write(ini), 0);
    TGameFileList written;
    written.Read(ini);
    std::vector<std::string> shown;
    for (const TGameFileList::TEntry& entry : written.Entries())
        shown.push_back((entry.itsChecked ? "[x] " : "[ ] ") + entry.itsName);
    // The result: /a.pgn removed by mine, /b.pgn unchecked by theirs, /c.pgn added checked by
    // theirs, /d.pgn added unchecked by mine.
    EXPECT_EQ(shown, (std::vector<std::string>{"[ ] /b.pgn", "[x] /c.pgn", "[ ] /d.pgn"}));
}

TEST(GameFileList, AFailedWriteLeavesTheOldListWhole) {
    TScratchFolder folder;
    std::string ini = folder / "GAMES.INI";
    const std::string old = "[GameFiles]\nPGNFile0=/a.pgn\nPGNFileChecked0=1\nPGNFile1=/b.pgn\n"
                            "PGNFileChecked1=0\n[Other]\nKept=yes\n";
    // After a successful write, [GameFiles] follows [Other] after a blank line, and /c.pgn has
    // been added as checked entry 2.
    const std::string added = "[Other]\nKept=yes\n\n[GameFiles]\nPGNFile0=/a.pgn\nPGNFileChecked0=1\n"
                              "PGNFile1=/b.pgn\nPGNFileChecked1=0\nPGNFile2=/c.pgn\nPGNFileChecked2=1\n";
    // A full disk may stop any write; the file is then the old one, never a part of the new.
    struct TCase {
        const char* itsName;
        // A pointer to one of TFileFaults' counters, so that every case sets its own fault through
        // the same line below.
        int TFileFaults::*itsCounter;
        int itsAt;
    };
    const TCase cases[] = {{"first write", &TFileFaults::itsFailWriteAt, 1},
                           {"third write", &TFileFaults::itsFailWriteAt, 3},
                           {"flush", &TFileFaults::itsFailFlushAt, 1},
                           {"rename", &TFileFaults::itsFailRenameAt, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        testsupport::WriteWholeFile(ini, old);
        TGameFileList files;
        files.Read(ini);
        files.Add("/c.pgn");
        // The faults are reset before the counter is set, so Read and Add above run without any,
        // and reset again after Write, so the reads below are not disturbed.
        FileFaults().Reset();
        // Only the counter this case names is set, to its itsAt; the others keep their reset
        // values.
        FileFaults().*c.itsCounter = c.itsAt;
        int error = files.Write(ini);
        FileFaults().Reset();
        std::string now = testsupport::ReadWholeFile(ini);
        // A case whose fault is never reached writes normally, and the file must then already hold
        // the new list.
        if (error != 0) {
            EXPECT_EQ(now, old);
            // Nothing but the list and its lock file is left beside it.
            EXPECT_EQ(MatchingFiles(ini), (std::vector<std::string>{ini, ini + ".lock"}));
            // The change is still pending: the next write makes it.
            ASSERT_EQ(files.Write(ini), 0);
        }
        // Either way the file ends as the old list with /c.pgn added.
        EXPECT_EQ(testsupport::ReadWholeFile(ini), added);
    }
}

} // namespace
} // namespace marvek::test
