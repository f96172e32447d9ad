// Indexing a PGN file: the offsets and keys of its games, progress and Stop, and every refusal.
#include "src/games/PGN2GM2Converter.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/storage/StorageSession.h"
#include "tests/games/GameFixtures.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::test {
namespace {

using testsupport::TRecordingProgress;
using testsupport::TRecordingUserInterface;
using testsupport::TScratchFolder;

// Text before the first tag line, including a brace comment that holds square brackets; the first
// game's offset is expected right after it, so this text is not counted as a game and the
// bracketed words are not taken for a tag.
const std::string kJunk = "Games of the club\n{ a note [with a bracket] }\n";
// Carries every key the converter keeps, plus a brace comment, a side variation and a $1
// annotation, none of which may enter the moves key.
const std::string kFirst =
    "[Event \"Club\"]\n[White \"Tal, M\"]\n[Black \"Smyslov\"]\n[Date \"1959.??.??\"]\n"
    "[ECO \"B10\"]\n[Result \"1-0\"]\n\n1. e4 {best} c6 (1... e5 2. Nf3) 2. d4 $1 d5 1-0\n\n";
const std::string kSecond = "[White \"t a l,m\"]\n[Black \"Botvinnik\"]\n[Date \"1960.03.15\"]\n\n"
                            "1. d4 Nf6 2. c4 e6 3. Nc3 Bb4 *\n\n";
// No tags the converter keeps, a promotion, and a variation deeper than it reads.
const std::string kThird =
    "[Round \"3\"]\r\n\r\n1. h4 g5 2. hxg5 h6 3. gxh6 Bg7 4. hxg7 Nf6 "
    "(4... a6 (4... a5 (4... b6 (4... b5 (4... c6 (4... c5 (4... d6 (4... Nc6 (4... Na6 "
    "(4... e6 (4... e5 (4... Nh6 (4... Kf8 5. Rh2))))))))))))) 5. gxh8=Q *\n";

// Each test gets a fresh scratch folder, a storage session and a recording user interface; members
// are destroyed in reverse order, so the interface and the session go before the folder.
class ConverterTest : public ::testing::Test {
protected:
    // Returns the full path of the written file, which is what Convert and the index helpers take.
    std::string Write(const std::string& name, const std::string& text) {
        testsupport::WriteWholeFile(itsFolder / name, text);
        return itsFolder / name;
    }

    TScratchFolder itsFolder;
    TStorageSession itsStorage;
    TRecordingUserInterface itsUi;
};

TEST_F(ConverterTest, EveryGameGetsItsFiveKeysAtItsOffset) {
    std::string pgn = Write("club.pgn", kJunk + kFirst + kSecond + kThird);
    TRecordingProgress progress;
    TConversionResult shown;
    TPGN2GM2Converter converter(&progress, 0);
    // The callback receives a copy of the result, so the count it was shown can be checked against
    // the returned one.
    converter.SetShowResults([&shown](const TConversionResult& r) { shown = r; });
    TConversionResult result = converter.Convert(pgn);
    EXPECT_TRUE(result.itsRan);
    EXPECT_FALSE(result.itsFailed);
    EXPECT_EQ(result.itsGamesConverted, 3);
    EXPECT_EQ(shown.itsGamesConverted, 3);
    // A successful run puts up no message box.
    EXPECT_TRUE(itsUi.itsShown.empty());

    // The offsets are cumulative byte lengths: the first game begins right after the junk, and
    // each later game right after the text of the one before, trailing blank line included.
    const uint32_t first = uint32_t(kJunk.size());
    const uint32_t second = first + uint32_t(kFirst.size());
    const uint32_t third = second + uint32_t(kSecond.size());
    using TEntries = std::vector<std::pair<std::string, uint32_t>>;
    // Entries come back sorted by key and then offset; "Tal, M" and "t a l,m" both become "TAL,M",
    // upper case with spaces dropped, and the game with no White tag gets "?".
    EXPECT_EQ(IndexEntries(pgn, kWhiteKey), (TEntries{{"?", third}, {"TAL,M", first}, {"TAL,M", second}}));
    EXPECT_EQ(IndexEntries(pgn, kBlackKey),
              (TEntries{{"?", third}, {"BOTVINNIK", second}, {"SMYSLOV", first}}));
    EXPECT_EQ(IndexEntries(pgn, kEcoKey), (TEntries{{"???", second}, {"???", third}, {"B10", first}}));
    EXPECT_EQ(IndexEntries(pgn, kDateKey),
              (TEntries{{"1959????", first}, {"19600315", second}, {"????????", third}}));
    auto moves = IndexEntries(pgn, kMovesKey);
    ASSERT_EQ(moves.size(), 3u);
    // Packs two numbers into one two-character string as offsets from '0' (48), so sq(13, 33) is
    // the characters with codes 61 and 81.
    auto sq = [](int from, int to) { return std::string{char(48 + from), char(48 + to)}; };
    // The variation of the first game leaves its main line alone; the third game's deep
    // variations are passed over and its promotion is recorded.
    EXPECT_EQ(moves[0], (std::pair{sq(13, 33) + sq(76, 55) + sq(12, 32) + sq(64, 54) + sq(1, 22) +
                                       sq(75, 31) + std::string(18, '\0'),
                                   second}));
    // The first game sorts second; its key holds only the four main-line moves e4 c6 d4 d5, so 8
    // characters plus 22 NULs make the same 30 bytes as the second game's 6 moves (12 characters)
    // plus 18 NULs.
    EXPECT_EQ(moves[1],
              (std::pair{sq(14, 34) + sq(62, 52) + sq(13, 33) + sq(63, 43) + std::string(22, '\0'), first}));
    // Nine main-line plies give 18 characters, the promotion adds "/5", and 10 NULs pad the key to
    // 30 bytes.
    EXPECT_EQ(moves[2].first, sq(17, 37) + sq(66, 46) + sq(37, 46) + sq(67, 57) + sq(46, 57) + sq(75, 66) +
                                  sq(57, 66) + sq(76, 55) + sq(66, 77) + "/5" + std::string(10, '\0'));
    EXPECT_EQ(moves[2].second, third);

    // The progress display gets the title, the source path as its first text and the final
    // counters; the gauge ends at 100 and the display is finished.
    EXPECT_EQ(progress.State().Title(), "Converting");
    EXPECT_EQ(progress.State().Texts().at(0), "Importing from... " + pgn);
    EXPECT_EQ(progress.State().Counter("Games Imported:"), 3);
    // Only a lower bound on lines read is checked, so the exact way lines are counted is left
    // open.
    EXPECT_GE(progress.State().Counter("Lines Read:"), 15);
    EXPECT_EQ(progress.State().Percent(), 100);
    EXPECT_TRUE(progress.itsFinished);
}

TEST_F(ConverterTest, StopEndsBetweenGamesAndKeepsWhatWasIndexed) {
    std::string pgn = Write("club.pgn", kFirst + kSecond + kThird);
    TRecordingProgress progress;
    // With itsStopAt at 2 the run is expected to stop with two of the three games counted, and the
    // index built so far is kept rather than thrown away.
    progress.itsStopAt = 2;
    TPGN2GM2Converter converter(&progress, 0);
    TConversionResult result = converter.Convert(pgn);
    EXPECT_TRUE(result.itsStopped);
    EXPECT_EQ(result.itsGamesConverted, 2);
    // Only the two converted games have White entries.
    EXPECT_EQ(IndexEntries(pgn, kWhiteKey).size(), 2u);
}

TEST_F(ConverterTest, FilesThatCannotBeIndexedAreRefusedWithTheirMessage) {
    std::string empty = Write("empty.pgn", "");
    std::string missing = itsFolder / "missing.pgn";
    // A sparse file of 4 GiB: its offsets would not fit the index.
    std::string huge = itsFolder / "huge.pgn";
    // ftruncate sets the length without writing data; a length of exactly kMaxGameFileSize is
    // already refused.
    int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, TGameIndex::kMaxGameFileSize), 0);
    ::close(fd);
    std::string locked = Write("locked.pgn", kFirst);

    TPGN2GM2Converter converter(nullptr, 0);
    for (const std::string& file : {empty, missing, huge, locked}) {
        // Only the last file sees free space forced to 0 for the folder through the seam; its
        // expected message is that the file is locked.
        if (file == locked) FreeSpaceSeam().Set(itsFolder.Path(), 0);
        bool shown = false;
        // The callback is set again for each file so the flag belongs to that file alone; a
        // refused file never reaches the results display.
        converter.SetShowResults([&shown](const TConversionResult&) { shown = true; });
        TConversionResult result = converter.Convert(file);
        EXPECT_TRUE(result.itsFailed) << file;
        EXPECT_FALSE(shown) << file;
        // No .GMX index is left next to a refused file.
        EXPECT_FALSE(FileExists(TGameIndex::BaseName(file) + ".GMX")) << file;
    }
    // The seam is reset after the loop so later tests see the disk's own free space.
    FreeSpaceSeam().Reset();
    // The messages arrive in the order of the files; the one for the missing file names no path.
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{
                                 "The PGN file " + empty + " was empty.",
                                 "There was a problem opening the PGN file.",
                                 "The PGN file " + huge +
                                     " is 4 GB or larger.  Game files are indexed only below 4 GB; split the "
                                     "file into smaller ones.",
                                 "The PGN file " + locked + " is locked.",
                             }));
}

TEST_F(ConverterTest, AReadOnlyFileIsMadeWritableAndIndexed) {
    std::string pgn = Write("club.pgn", kFirst);
    ASSERT_EQ(SetReadOnly(pgn), 0);
    TPGN2GM2Converter converter(nullptr, 0);
    // BuildIndex clears the read-only flag on the PGN file and then indexes it, returning true.
    EXPECT_TRUE(converter.BuildIndex(pgn));
    EXPECT_FALSE(IsReadOnly(pgn));
    EXPECT_TRUE(TGameIndex::IsIndexed(pgn));
}

TEST_F(ConverterTest, AControlFileThatCannotBeWrittenLeavesTheFileUnindexed) {
    std::string pgn = Write("club.pgn", kFirst);
    // A folder in the control file's place cannot be opened as a file.
    ASSERT_EQ(CreateFolder(itsFolder / "club.2PC/inside"), 0);
    TPGN2GM2Converter converter(nullptr, 0);
    // The build fails, the file stays unindexed and one message names the .2PC path.
    EXPECT_FALSE(converter.BuildIndex(pgn));
    EXPECT_FALSE(TGameIndex::IsIndexed(pgn));
    EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{"There was a problem opening to the control file " +
                                                       itsFolder / "club.2PC"}));
}

TEST_F(ConverterTest, TheEcoFileOfARealProgramIsIndexedWhole) {
    std::string eco = MARVEK_ECO_PGN;
    // The test is skipped, not failed, when that file is absent.
    if (!FileExists(eco)) GTEST_SKIP() << "no " << eco;
    // The file is copied into the scratch folder so its index files are made there.
    std::string copy = Write("eco.pgn", testsupport::ReadWholeFile(eco));
    TPGN2GM2Converter converter(nullptr, 0);
    TConversionResult result = converter.Convert(copy);
    EXPECT_EQ(result.itsGamesConverted, 2014);
    auto ecoKeys = IndexEntries(copy, kEcoKey);
    EXPECT_EQ(ecoKeys.size(), 2014u);
    // Four of the 2014 games carry the B90 key.
    EXPECT_EQ(std::count_if(ecoKeys.begin(), ecoKeys.end(), [](const auto& e) { return e.first == "B90"; }),
              4);
    // Every offset points at the start of its game's first tag line.
    std::string text = testsupport::ReadWholeFile(copy);
    // "[ECO \"" is six characters, so each offset must land exactly on a line that begins with the
    // ECO tag.
    for (const auto& [key, offset] : ecoKeys) ASSERT_EQ(text.compare(offset, 6, "[ECO \""), 0) << offset;
}

// A full disk while indexing: the half-built index goes, with the string table's message, and the
// file is left unindexed rather than with an index that misses games.
TEST_F(ConverterTest, AFullDiskLeavesNoHalfBuiltIndex) {
    if (!FileExists(MARVEK_ECO_PGN)) GTEST_SKIP() << "no " << MARVEK_ECO_PGN;
    std::string pgn = Write("eco.pgn", testsupport::ReadWholeFile(MARVEK_ECO_PGN));
    // How many writes a whole conversion makes: the last one is the closing header.
    FileFaults().Reset();
    ASSERT_TRUE(TPGN2GM2Converter(nullptr, 0).Convert(pgn).itsGamesConverted == 2014);
    const int writes = FileFaults().itsWrites;
    // With more than ten writes, writes / 2 falls well before the last one: for 40 writes the
    // first case fails write 20 and the second fails write 40.
    ASSERT_GT(writes, 10);
    // The index from the counting run is erased so each case starts from an unindexed file.
    TGameIndex::Erase(pgn);

    // Each case makes one write fail with ENOSPC or limits free space through the seam.
    struct TCase {
        const char* itsName;
        int itsFailWriteAt;
        int64_t itsFreeBytes; // -1: as the disk says
    } const cases[] = {
        {"a page write halfway", writes / 2, -1},
        {"the closing write", writes, -1},
        {"too little room to start", 0, 1000},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // The recorded messages are cleared so each case's check sees only its own.
        itsUi.itsShown.clear();
        FileFaults().Reset();
        FileFaults().itsFailErrno = ENOSPC;
        FileFaults().itsFailWriteAt = c.itsFailWriteAt;
        if (c.itsFreeBytes >= 0) FreeSpaceSeam().Set(itsFolder.Path(), c.itsFreeBytes);
        TConversionResult result;
        bool built = TPGN2GM2Converter(nullptr, 0).BuildIndex(pgn, &result);
        // Faults and the seam are reset right after the build, so the file checks below run on a
        // normal disk.
        FileFaults().Reset();
        FreeSpaceSeam().Reset();
        EXPECT_FALSE(built);
        EXPECT_TRUE(result.itsOutOfSpace);
        // Every case, however it ran out of room, shows the same single message.
        EXPECT_EQ(itsUi.Texts(), (std::vector<std::string>{"Not enough disk space."}));
        // None of the three files the index is made of may remain.
        for (const char* extension : {".GMD", ".GMX", ".2PC"})
            EXPECT_FALSE(FileExists(itsFolder / ("eco" + std::string(extension)))) << extension;
        EXPECT_FALSE(TGameIndex::IsIndexed(pgn));
    }
    // With room again the file is indexed whole.
    itsUi.itsShown.clear();
    // After the cases the same file indexes completely, and Check counts all 2014 games.
    EXPECT_TRUE(TPGN2GM2Converter(nullptr, 0).BuildIndex(pgn));
    EXPECT_EQ(TGameIndex::Check(pgn).itsGames, 2014);
}

} // namespace
} // namespace marvek::test
