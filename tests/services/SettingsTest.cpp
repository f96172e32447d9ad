/*
 * Tests TSettings, a fixed-size byte record of preferences, and the functions that load, save,
 * replace and complete it against a store file. A fixture points HOME, MARVEK_HOME and
 * XDG_CONFIG_HOME into a scratch folder, so each test has its own store, and it resets the global
 * language offset and injected file faults afterwards. Field checks read the raw bytes through
 * Bytes() with little-endian helpers and compare them against tables of offsets, each with a
 * factory and an initial value. Save tests cover merging changes from two runs, replacing invalid
 * records and keeping the old record when writing fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/platform/Errors.h"
#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "src/platform/Folders.h"
#include "src/platform/SettingsStore.h"
#include "src/services/Settings.h"
#include "src/services/StringTable.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/ScratchFolder.h"

namespace marvek {
namespace {

using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;
using testsupport::WriteWholeFile;

// Every test gets its own home, program folder and settings store.
class SettingsTest : public ::testing::Test {
protected:
    // Must stay first: members are built in declaration order, and the overrides below take their
    // paths from it.
    TScratchFolder itsScratch;
    TScopedEnvironment itsHome{"HOME", itsScratch / "home"};
    TScopedEnvironment itsProgram{"MARVEK_HOME", itsScratch / "program"};
    TScopedEnvironment itsConfig{"XDG_CONFIG_HOME", itsScratch / "config"};

    std::string Home() const { return itsScratch / "home/"; }
    std::string Program() const { return itsScratch / "program/"; }
    // This path lies under the XDG_CONFIG_HOME set above, so LoadPreferences and SavePreferences
    // touch only the scratch folder.
    std::string StorePath() const { return itsScratch / "config/Marvek/Marvek 2000 Vantro/Prefs build30"; }

    // The language offset and file faults are global state that tests change, so resetting them
    // keeps one test from affecting the next.
    void TearDown() override {
        SetLanguageOffset(0);
        FileFaults().Reset();
    }
};

// Reading the record byte by byte, independently of the accessors under test.
int32_t Int32At(const TSettings& s, size_t offset) {
    // Combines four bytes, lowest first: bytes 04 03 02 01 read as 0x01020304.
    const auto& b = s.Bytes();
    return static_cast<int32_t>(uint32_t(b[offset]) | uint32_t(b[offset + 1]) << 8 |
                                uint32_t(b[offset + 2]) << 16 | uint32_t(b[offset + 3]) << 24);
}

std::string TextAt(const TSettings& s, size_t offset) {
    const auto& b = s.Bytes();
    // A text field is a length byte followed by the characters: bytes {2, 'a', 'b'} read as "ab".
    // The length is not checked against the field.
    return std::string(reinterpret_cast<const char*>(&b[offset + 1]), b[offset]);
}

std::string Stored(const TSettings& s) {
    // The whole kSize bytes as a string, used both to compare records and as the exact file
    // content.
    return std::string(reinterpret_cast<const char*>(s.Bytes().data()), TSettings::kSize);
}

// In each row, itsFactory is the value after FactorySettings and itsInitial the value a freshly
// built TSettings holds. The two differ only in a few rows, such as offset 32 with 2 against 1.
struct TByteField {
    size_t itsOffset;
    int itsFactory;
    int itsInitial;
};

struct TIntField {
    size_t itsOffset;
    int32_t itsFactory;
    int32_t itsInitial;
};

struct TTextField {
    size_t itsOffset;
    std::string itsFactory;
    std::string itsInitial;
};

// A spread of fields over the whole record: booleans, bytes, letters, numbers, texts, reserved
// values, the training blocks and the engine command lists.
const TByteField kBytes[] = {
    {23, 26, 26},
    {24, 0, 0},
    {25, 0, 0},
    {32, 2, 1},
    {104, 1, 1},
    {105, 1, 1},
    {106, 0, 0},
    {110, 1, 1},
    {111, 0, 0},
    {115, 1, 1},
    {518, 0, 0},
    {725, 1, 1},
    {1004, 0, 0},
    {1620, 1, 1},
    {1625, 1, 1},
    {1628, 0, 0},
    {2044, 2, 2},
    {2045, 1, 1},
    {2046, 2, 2},
    {2047, 1, 1},
    {2072, 1, 1},
    {2325, 1, 1},
    {2326, 1, 1},
    {2327, 1, 1},
    {2336, 1, 1},
    {2344, 0, 0},
    {2345, 5, 6},
    {2346, 1, 1},
    {2348, 0, 0},
    {2350, 190, 190},
    {2351, 189, 189},
    {2352, 188, 188},
    {2353, 186, 186},
    {2354, 187, 187},
    {2355, 185, 185},
    {2356, 'K', 'K'},
    {2357, 'Q', 'Q'},
    {2358, 'R', 'R'},
    {2359, 'B', 'B'},
    {2360, 'N', 'N'},
    {2361, 'P', 'P'},
    {2362, 'W', 'W'},
    {2363, 'B', 'B'},
    {2368, 0, 0},
    {2369, 0, 0},
    {2370, 1, 1},
    {2372, 2, 2},
    // training mode 0
    {2373, 1, 1},
    {2374, 0, 0},
    {2375, 0, 0},
    {2376, 1, 1},
    {2377, 1, 1},
    {2378, 1, 1},
    {2379, 0, 0},
    // training modes 1 and 2
    {2380, 1, 1},
    {2381, 0, 0},
    {2385, 1, 1},
    {2386, 1, 1},
    {2387, 0, 0},
    {2396, 1, 1},
    {2398, 0, 0},
    {2401, 1, 1},
    {2403, 0, 0},
    {2604, 8, 8},
    {3090, 0, 0},
    {3091, 0, 0},
    {3092, 1, 1},
    {6415, 0, 0},
    {6416, 0, 0},
    {6509, 0, 0},
    {6620, 0, 0},
    {6641, 0, 0},
    {6642, 1, 1},
    {6643, 0, 0},
    {6724, 1, 1},
    {6794, 1, 1},
    {6840, 1, 1},
    {6968, 1, 1},
    {6976, 2, 2},
    {7024, 1, 1},
};

// 32-bit fields, including negative values that check the sign survives the byte layout. Offsets
// 2672, 6420, 6624 and 6628 differ between factory and initial values.
const TIntField kInts[] = {
    {28, 0, 0},
    {2040, 1, 1},
    {2048, 1, 1},
    {2052, 250, 250},
    {2060, 2, 2},
    {2068, 2, 2},
    {2320, 500, 500},
    {2332, 500, 500},
    {2340, 1, 1},
    {2364, 900, 900},
    {2388, 3, 3},
    {2392, 3, 3},
    {2404, 3, 3},
    {2408, 3, 3},
    {2468, 12, 12},
    {2532, 20, 20},
    {2596, 20, 20},
    {2672, 12, 32},
    {2680, 0x0080FFFF, 0x0080FFFF},
    {2684, 0x00008000, 0x00008000},
    {6420, 1000000, 100000},
    {6432, 133, 133},
    {6436, 67, 67},
    {6440, 34, 34},
    {6448, 371, 371},
    {6460, 176, 176},
    {6464, 391, 391},
    {6476, 174, 174},
    {6480, 307, 307},
    {6504, 139, 139},
    {6512, 3, 3},
    {6524, 473, 473},
    {6528, 423, 423},
    {6532, 144, 144},
    {6548, 611, 611},
    {6556, 0, 0},
    {6580, 0, 0},
    {6600, 404, 404},
    {6616, 60, 60},
    {6624, 39, 60},
    {6628, 474, 385},
    {6636, 174, 174},
    {6836, 1, 1},
    {6844, 9999, 9999},
    {6872, -50, -50},
    {6904, -9999, -9999},
    {6920, -100, -100},
    {6964, 1, 1},
    {7020, 1, 1},
    {7028, 100, 100},
    {7032, 0x0F0F0F0F, 0x0F0F0F0F},
};

// Factory paths are absolute and sit under the test's home folder. Initial ones are relative, or
// for the games folder sit under the program folder. Engine paths follow FindInstalledProgram, so
// the test passes whether or not those engines are installed. Command lines repeat every 81 bytes.
std::vector<TTextField> Texts(const std::string& home, const std::string& program) {
    const std::string files = home + "Marvek Files/";
    return {
        {33, "", "Marvek Files/Books/"},
        {116, "", ""},
        {317, files + "Text/EXPORT.TXT", "Marvek Files/Text/EXPORT.TXT"},
        {519, "TXT", "TXT"},
        {523, files + "Games/EXPORT.PGN", "Marvek Files/Games/EXPORT.PGN"},
        {726, "", ""},
        {1015, files + "Games/", program + "Games/"},
        {1417, files + "EPD/POSITION.EPD", "Marvek Files/EPD/POSITION.EPD"},
        {2416, "Times New Roman", "Times New Roman"},
        {2480, "Times New Roman", "Times New Roman"},
        {2544, "Chess Merida", "Chess Merida"},
        {2620, "Times New Roman", "Times New Roman"},
        {2688, FindInstalledProgram("fairymax"), FindInstalledProgram("fairymax")},
        {2889, FindInstalledProgram("stockfish"), FindInstalledProgram("stockfish")},
        // Winboard start-up commands: four lines, then empty ones up to the twentieth.
        {3093, "xboard", "xboard"},
        {3093 + 81, "new", "new"},
        {3093 + 2 * 81, "noise 25000", "noise 25000"},
        {3093 + 3 * 81, "log off", "log off"},
        {3093 + 4 * 81, "", ""},
        {3093 + 19 * 81, "", ""},
        // UCI start-up commands: one line.
        {4713, "uci", "uci"},
        {4713 + 81, "", ""},
        {4713 + 19 * 81, "", ""},
        {6333, "Crafty", "Crafty"},
        {6374, "Ruffian", "Ruffian"},
        {6786, "FX", "FX"},
        {6795, "Puzzle", "Puzzle"},
        {6924, "Novelty", "Novelty"},
        {6980, "Leaf Node", "Leaf Node"},
    };
}

void ExpectValues(const TSettings& s, bool factory, const std::vector<TTextField>& texts) {
    // The first 23 bytes carry a fixed signature text in both cases.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Bytes().data()), 23), "Marvek Preferences File");
    for (const TByteField& f : kBytes)
        EXPECT_EQ(s.Bytes()[f.itsOffset], factory ? f.itsFactory : f.itsInitial) << "byte at " << f.itsOffset;
    for (const TIntField& f : kInts)
        EXPECT_EQ(Int32At(s, f.itsOffset), factory ? f.itsFactory : f.itsInitial)
            << "int32 at " << f.itsOffset;
    // These two bytes hold the 16-bit language offset, zero in both cases. The accessor test
    // writes -2 there as FE FF.
    EXPECT_EQ(s.Bytes()[6444], 0);
    EXPECT_EQ(s.Bytes()[6445], 0);
    for (const TTextField& f : texts)
        EXPECT_EQ(TextAt(s, f.itsOffset), factory ? f.itsFactory : f.itsInitial) << "text at " << f.itsOffset;
}

TEST_F(SettingsTest, InitialValuesAtTheByteLevel) {
    TSettings settings;
    ExpectValues(settings, false, Texts(Home(), Program()));
    // Bytes no field covers start as zero.
    for (size_t offset : {26u, 27u, 2115u, 2154u, 6726u, 6785u})
        EXPECT_EQ(settings.Bytes()[offset], 0) << offset;
    // A fresh record already passes IsValid, so only deliberate damage makes it invalid.
    EXPECT_TRUE(settings.IsValid());
}

TEST_F(SettingsTest, FactoryValuesAtTheByteLevelLeaveUncoveredBytesAlone) {
    TSettings settings;
    // Filling with 0xA5 first shows that FactorySettings writes only the fields it knows and
    // leaves every other byte as it was.
    settings.Bytes().fill(0xA5);
    settings.FactorySettings();
    ExpectValues(settings, true, Texts(Home(), Program()));
    for (size_t offset : {26u, 27u, 2115u, 2154u, 6726u, 6785u})
        EXPECT_EQ(settings.Bytes()[offset], 0xA5) << offset;
    EXPECT_TRUE(settings.IsValid());
}

TEST_F(SettingsTest, EngineDefaultsAreTheInstalledEngines) {
    TSettings settings;
    settings.FactorySettings();
    EXPECT_EQ(settings.WinboardEnginePath(), FindInstalledProgram("fairymax"));
    EXPECT_EQ(settings.UciEnginePath(), FindInstalledProgram("stockfish"));
}

// The accessors write where the layout says, little-endian.
TEST_F(SettingsTest, AccessorsWriteTheirOffsets) {
    // Each case sets one field through its setter and lists the bytes expected from its offset
    // onwards.
    struct TCase {
        const char* itsName;
        void (*itsSet)(TSettings&);
        size_t itsOffset;
        std::vector<uint8_t> itsBytes;
    };
    // "ab" is followed by 0, showing the rest of the field cleared. "PGNX" is cut to 3 characters.
    // Indexed setters reach their block: UciStartupCommand(19) lands at 4713 + 19 * 81. 300 is
    // 0x012C, stored as 2C 01.
    const TCase cases[] = {
        {"BooksFolder", [](TSettings& s) { s.SetBooksFolder("ab"); }, 33, {2, 'a', 'b', 0}},
        {"DatabaseSafety", [](TSettings& s) { s.SetDatabaseSafety(true); }, 111, {1}},
        {"TextExportExtension",
         [](TSettings& s) { s.SetTextExportExtension("PGNX"); },
         519,
         {3, 'P', 'G', 'N'}},
        {"GamesFolder", [](TSettings& s) { s.SetGamesFolder("/g/"); }, 1015, {3, '/', 'g', '/'}},
        {"KnightLetter", [](TSettings& s) { s.SetKnightLetter('S'); }, 2360, {'S'}},
        {"SlidingPieceSpeed", [](TSettings& s) { s.SetSlidingPieceSpeed(0x01020304); }, 2364, {4, 3, 2, 1}},
        {"TrainingComputerPlays(1)", [](TSettings& s) { s.SetTrainingComputerPlays(1, 3); }, 2380, {3}},
        {"TrainingFirstTimeCredit(2)",
         [](TSettings& s) { s.SetTrainingFirstTimeCredit(2, 9); },
         2408,
         {9, 0, 0, 0}},
        {"UciStartupCommand(19)",
         [](TSettings& s) { s.SetUciStartupCommand(19, "go"); },
         4713 + 19 * 81,
         {2, 'g', 'o'}},
        {"LanguageOffset", [](TSettings& s) { s.SetLanguageOffset(-2); }, 6444, {0xFE, 0xFF}},
        {"GameListColumn(6)",
         [](TSettings& s) { s.SetGameListColumn(6, -1); },
         6580,
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"CommentWindowHeight",
         [](TSettings& s) { s.SetCommentWindowHeight(300); },
         6636,
         {0x2C, 0x01, 0, 0}},
        {"PgnImportDoNotOverwriteNames",
         [](TSettings& s) { s.SetPgnImportDoNotOverwriteNames(false); },
         6840,
         {0}},
    };
    for (const TCase& c : cases) {
        TSettings settings;
        c.itsSet(settings);
        for (size_t i = 0; i < c.itsBytes.size(); ++i)
            EXPECT_EQ(settings.Bytes()[c.itsOffset + i], c.itsBytes[i]) << c.itsName << " byte " << i;
    }
    // The getters read back a negative 16-bit value and a per-mode value.
    TSettings settings;
    settings.SetLanguageOffset(-2);
    EXPECT_EQ(settings.LanguageOffset(), -2);
    settings.SetTrainingInARowToComplete(1, 42);
    EXPECT_EQ(settings.TrainingInARowToComplete(1), 42);
}

TEST_F(SettingsTest, TextsAreCutToTheirFieldAndReadSafely) {
    TSettings settings;
    // Cut at 70 bytes, but never inside the two-byte "é" that straddles the limit.
    settings.SetBooksFolder(std::string(69, 'a') + "\xC3\xA9" + "tail");
    EXPECT_EQ(settings.BooksFolder(), std::string(69, 'a'));
    settings.SetBooksFolder("short");
    // Offset 33 is the length byte and 34 to 38 hold "short", so byte 39 is the first one past the
    // text and must be zero.
    EXPECT_EQ(settings.Bytes()[33 + 1 + 5], 0); // the rest of the field is cleared
    // A damaged length byte reads as the field's maximum.
    settings.Bytes()[519] = 200;
    EXPECT_EQ(settings.TextExportExtension().size(), 3u);
}

TEST_F(SettingsTest, CompletionFieldsDoNotExistInTheRandomMode) {
    TSettings settings;
    // Mode 0 has no completion fields, and index 3 lies past the three training modes, so each
    // call throws instead of touching another field's bytes.
    EXPECT_THROW(settings.TrainingInARowToComplete(0), EInternalError);
    EXPECT_THROW(settings.SetTrainingShowCompleteMessage(0, true), EInternalError);
    EXPECT_THROW(settings.TrainingComputerPlays(3), EInternalError);
}

// The named fields tile the record without overlapping and with unique names.
TEST_F(SettingsTest, NamedFieldsDoNotOverlap) {
    // Fields must come sorted by offset and start at 24 or later. A text takes its maximum length
    // plus the length byte.
    const auto& fields = SettingFields();
    ASSERT_FALSE(fields.empty());
    size_t end = 24;
    for (const TSettingField& field : fields) {
        EXPECT_GE(field.itsOffset, end) << field.itsName;
        size_t size = field.itsKind == TSettingKind::kText    ? field.itsMaxLength + 1
                      : field.itsKind == TSettingKind::kInt32 ? 4
                      : field.itsKind == TSettingKind::kInt16 ? 2
                                                              : 1;
        end = field.itsOffset + size;
        EXPECT_EQ(FindSettingField(field.itsName), &field) << field.itsName;
    }
    EXPECT_LE(end, TSettings::kEndMarkerOffset);
    // Lookup ignores letter case. Start-up command 20 exists, while mode 0 has no first-time
    // credit field.
    EXPECT_NE(FindSettingField("winboardstartupcommand20"), nullptr);
    EXPECT_NE(FindSettingField("TrainingFirstTimeCredit2"), nullptr);
    EXPECT_EQ(FindSettingField("TrainingFirstTimeCredit0"), nullptr);
}

TEST_F(SettingsTest, FirstStartUsesFactoryValuesAndShutdownWritesAFullRecord) {
    // 7 is set first to show that a first start, with no store file, resets the global offset to
    // 0.
    SetLanguageOffset(7);
    TSettings settings;
    LoadPreferences(settings);
    EXPECT_EQ(LanguageOffset(), 0);
    EXPECT_TRUE(settings.IsValid());
    // 2 is the factory square size and 1 the initial one, so this shows factory values were
    // applied.
    EXPECT_EQ(settings.SquareSize(), 2); // a factory value, not the initial 1
    EXPECT_EQ(settings.BooksFolder(), "");

    SavePreferences(settings);
    std::string stored;
    ASSERT_EQ(ReadFileBytes(StorePath(), &stored), 0);
    // The saved file equals the full kSize record, byte for byte.
    EXPECT_EQ(stored, Stored(settings));
}

TEST_F(SettingsTest, InvalidRecordsAreReplacedByFactoryValues) {
    TSettings good;
    good.FactorySettings();
    good.SetSquareSize(3);
    std::string valid = Stored(good);

    struct TCase {
        const char* itsName;
        std::string itsStored;
    };
    std::string wrongMarker = valid;
    // Changing one byte here is enough to fail the end-marker check.
    wrongMarker[7035] = 0x0E;
    const TCase cases[] = {
        {"wrong end marker", wrongMarker},
        {"too short", valid.substr(0, 100)},
        {"empty", ""},
        {"another layout", std::string(5000, '\x0F')},
    };
    // Each pass writes a bad store, then loads it into a record holding square size 9 while the
    // global offset is 12. The load must replace both with factory values.
    for (const TCase& c : cases) {
        ASSERT_EQ(CreateFolder(itsScratch / "config/Marvek/Marvek 2000 Vantro"), 0);
        WriteWholeFile(StorePath(), c.itsStored);
        SetLanguageOffset(12);
        TSettings settings;
        settings.SetSquareSize(9);
        LoadPreferences(settings);
        EXPECT_TRUE(settings.IsValid()) << c.itsName;
        EXPECT_EQ(settings.SquareSize(), 2) << c.itsName;
        EXPECT_EQ(LanguageOffset(), 0) << c.itsName;
    }
}

TEST_F(SettingsTest, SaveAndLoadRoundTripKeepsUnknownBytes) {
    TSettings settings;
    settings.FactorySettings();
    settings.SetKingLetter('D');
    settings.SetBooksFolder("/books/");
    settings.SetLanguageOffset(3);
    settings.SetWinboardStartupCommand(5, "st 10");
    // Bytes 26 and 6750 belong to no named field.
    settings.Bytes()[26] = 0x11; // bytes no field covers travel as they are
    settings.Bytes()[6750] = 0x22;
    SavePreferences(settings);

    TSettings loaded;
    LoadPreferences(loaded);
    EXPECT_EQ(Stored(loaded), Stored(settings));
    EXPECT_EQ(loaded.KingLetter(), 'D');
    EXPECT_EQ(loaded.WinboardStartupCommand(5), "st 10");
    EXPECT_EQ(loaded.Bytes()[6750], 0x22);

    // A longer value is read only as far as the record goes.
    WriteWholeFile(StorePath(), Stored(settings) + "trailing bytes");
    TSettings longer;
    LoadPreferences(longer);
    EXPECT_EQ(Stored(longer), Stored(settings));
}

// Two records loaded from one store change different fields. Each save merges only that record's
// own changes into what is stored. The books folder of first wins because second set its value to
// the one it already had, which is no change.
TEST_F(SettingsTest, TwoRunsSaveOnlyWhatEachChanged) {
    TSettings stored;
    stored.FactorySettings();
    stored.SetBooksFolder("/books/");
    SavePreferences(stored);

    TSettings first, second;
    LoadPreferences(first);
    LoadPreferences(second);
    first.SetKingLetter('D');
    first.SetBooksFolder("/mine/");
    second.SetSquareSize(3);
    second.SetBooksFolder("/books/"); // set to what it was: no change
    SavePreferences(first);
    SavePreferences(second);
    TSettings loaded;
    LoadPreferences(loaded);
    EXPECT_EQ(loaded.KingLetter(), 'D');
    EXPECT_EQ(loaded.BooksFolder(), "/mine/");
    EXPECT_EQ(loaded.SquareSize(), 3);

    // Once saved, a change counts no more: the first run saving again keeps the second's letter.
    second.SetKingLetter('E');
    SavePreferences(second);
    SavePreferences(first);
    LoadPreferences(loaded);
    EXPECT_EQ(loaded.KingLetter(), 'E');

    // Factory settings replace everything.
    ReplacePreferences(second);
    LoadPreferences(loaded);
    EXPECT_EQ(loaded.KingLetter(), second.KingLetter());
    EXPECT_EQ(loaded.BooksFolder(), "/books/");
}

TEST_F(SettingsTest, SavingAnInvalidRecordWritesFactoryValues) {
    TSettings settings;
    settings.SetSquareSize(7);
    // Zeroing the end marker makes the record invalid, so factory values are stored and the load
    // gives 2, not 7.
    settings.SetInt32(TSettings::kEndMarkerOffset, 0);
    SavePreferences(settings);
    TSettings loaded;
    LoadPreferences(loaded);
    EXPECT_EQ(loaded.SquareSize(), 2);
}

TEST_F(SettingsTest, AFailedSaveLeavesThePreviousRecord) {
    TSettings first;
    first.FactorySettings();
    first.SetSquareSize(3);
    SavePreferences(first);

    TSettings second = first;
    second.SetSquareSize(4);
    // Pass 0 fails the first write and pass 1 the first rename. Each must throw and leave the
    // stored square size at 3.
    for (int which = 0; which < 2; ++which) {
        FileFaults().Reset();
        if (which == 0) FileFaults().itsFailWriteAt = 1;
        if (which == 1) FileFaults().itsFailRenameAt = 1;
        EXPECT_THROW(SavePreferences(second), EMarvekError);
        TSettings loaded;
        LoadPreferences(loaded);
        EXPECT_EQ(loaded.SquareSize(), 3) << which;
    }
    // Nothing but the record is left in the store's folder.
    EXPECT_EQ(MatchingFiles(StorePath()), (std::vector<std::string>{StorePath(), StorePath() + ".lock"}));
}

TEST_F(SettingsTest, AStoreThatCannotBeUsedGivesAClearMessage) {
    // The store's path is a folder, so it can be neither read nor replaced.
    ASSERT_EQ(CreateFolder(StorePath()), 0);
    TSettings settings;
    try {
        LoadPreferences(settings);
        FAIL() << "no error";
    } catch (const EMarvekError& e) {
        // The error text names the store file, so the user can find it.
        EXPECT_NE(std::string(e.what()).find("Prefs build30"), std::string::npos) << e.what();
    }
    EXPECT_THROW(SavePreferences(settings), EMarvekError);
}

TEST_F(SettingsTest, EmptyFoldersAreFilledAtStart) {
    struct TCase {
        const char* itsName;
        std::string itsBooks;
        std::string itsGames;
        const char* itsDataFolder; // nullptr: no installer value
        std::string itsExpectedBooks;
        std::string itsExpectedGames;
    };
    const std::string home = Home();
    // A non-empty installer value is trimmed of its newline and given a trailing slash. When the
    // books folder is empty, both folders come from that value, replacing even "/old/". When books
    // is set, it is kept and an empty games folder gets the home default. An empty installer value
    // fills only the empty folder, from home.
    const TCase cases[] = {
        {"defaults", "", "", nullptr, home + "Marvek Files/Books/", home + "Marvek Files/Games/"},
        {"installer folder", "", "/old/", "/data\n", "/data/Books/", "/data/Games/"},
        {"installer folder with slash", "", "", "/data/", "/data/Books/", "/data/Games/"},
        {"empty installer value", "", "/g/", "", home + "Marvek Files/Books/", "/g/"},
        {"books already set", "/b/", "", "/data", "/b/", home + "Marvek Files/Games/"},
    };
    for (const TCase& c : cases) {
        // Removing the previous row's file keeps rows independent. Rows without a value then see
        // no installer file.
        std::string installer = itsScratch / "config/Marvek/Marvek 2000 Vantro/Installer Settings/";
        RemoveFile(installer + "DataFolder");
        if (c.itsDataFolder != nullptr) {
            ASSERT_EQ(CreateFolder(installer), 0);
            WriteWholeFile(installer + "DataFolder", c.itsDataFolder);
        }
        TSettings settings;
        settings.SetBooksFolder(c.itsBooks);
        settings.SetGamesFolder(c.itsGames);
        CompleteFolders(settings);
        EXPECT_EQ(settings.BooksFolder(), c.itsExpectedBooks) << c.itsName;
        EXPECT_EQ(settings.GamesFolder(), c.itsExpectedGames) << c.itsName;
    }
}

TEST_F(SettingsTest, StartUpTakesTheLanguageOffsetFromTheRecord) {
    TSettings stored;
    stored.FactorySettings();
    stored.SetLanguageOffset(1000);
    SavePreferences(stored);
    // LoadSettingsAtStart fills the global Settings() from the store and sets the language offset
    // from it. The factory books folder is empty, and it comes back filled as in CompleteFolders.
    LoadSettingsAtStart();
    EXPECT_EQ(LanguageOffset(), 1000);
    EXPECT_EQ(Settings().BooksFolder(), Home() + "Marvek Files/Books/");
}

} // namespace
} // namespace marvek
