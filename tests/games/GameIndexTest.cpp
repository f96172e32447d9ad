// The five keys of a game, the move string, the control file and the indexed test.
#include "src/games/GameIndex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "src/games/PGN2GM2Converter.h"
#include "src/storage/StorageSession.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::test {
namespace {

using testsupport::TScratchFolder;

// Builds the two-character form a move takes in a move string: each square number is offset from
// the character '0'.
std::string Squares(int from, int to) {
    return {char(48 + from), char(48 + to)};
}

TEST(GameKeys, NamesEcoAndDatesTakeTheirIndexedForm) {
    struct TCase {
        std::string_view itsValue;
        std::string itsName, itsEco, itsDate;
    } const cases[] = {
        {"Kasparov, Garry", "KASPAROV,GARRY", "Kas", "????????"},
        {" kasparov ,garry ", "KASPAROV,GARRY", " ka", "????????"},
        {"1990.05.17", "1990.05.17", "199", "19900517"},
        {"1990.??.??", "1990.??.??", "199", "1990????"},
        {"1990", "1990", "199", "????????"},
        {"????.??.??", "????.??.??", "???", "????????"},
        {"19900517", "19900517", "199", "19900517"},
        // Only the first 30 characters count, before the spaces go.
        {"Abcdefghij Klmnopqrst Uvwxyzabcd Efg", "ABCDEFGHIJKLMNOPQRSTUVWXYZAB", "Abc", "????????"},
        {"", "", "", "????????"},
    };
    // In the long name the first 30 characters hold two spaces, so 28 letters remain in the key.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.itsValue));
        EXPECT_EQ(TGameIndex::NameKey(c.itsValue), c.itsName);
        EXPECT_EQ(TGameIndex::EcoKey(c.itsValue), c.itsEco);
        EXPECT_EQ(TGameIndex::DateKey(c.itsValue), c.itsDate);
    }
}

// Each move is two square characters, a promotion adds a slash and the piece number, and the
// string ends in CR LF.
TEST(GameKeys, MoveStringsCarryPromotionsAndKeysArePaddedWithZero) {
    // e4 e5, then a white pawn on a7 taking b8 and becoming a queen (5), a black one a knight (8).
    const TPackedMove moves[] = {{14, 34, 0, 1}, {64, 44, 0, 1}, {60, 71, kWhiteQueen, 1}, {11, 0, 8, 1}};
    std::string text = TGameIndex::MoveString(moves, 4);
    // Four moves give 8 characters, plus 4 for the two promotions and 2 for the line end, 14 in
    // all.
    EXPECT_EQ(text, Squares(14, 34) + Squares(64, 44) + Squares(60, 71) + "/5" + Squares(11, 0) + "/8\r\n");
    // The key drops the CR LF and pads the 12 remaining characters with 18 zero bytes to 30; an
    // empty move list is 30 zero bytes.
    EXPECT_EQ(TGameIndex::MovesKey(text), text.substr(0, text.size() - 2) + std::string(18, '\0'));
    EXPECT_EQ(TGameIndex::MovesKey("\r\n"), std::string(30, '\0'));
    std::vector<TPackedMove> many(20, TPackedMove{14, 34, 0, 1});
    std::string longer = TGameIndex::MoveString(many.data(), 20);
    // Twenty moves give 40 characters plus the line end; the key keeps just the first 30 and needs
    // no padding.
    EXPECT_EQ(longer.size(), 42u);
    EXPECT_EQ(TGameIndex::MovesKey(longer), longer.substr(0, 30));
}

TEST(GameKeys, KindsAndNamesComeFromTheExtension) {
    // Only the final name's extension counts, in any case: the dot in the folder "/a.pgn" does not
    // make the file a PGN.
    EXPECT_EQ(TGameIndex::KindOf("/a.b/games.Pgn"), TGameFileKind::kPGN);
    EXPECT_EQ(TGameIndex::KindOf("old.GM2"), TGameFileKind::kGM2);
    EXPECT_EQ(TGameIndex::KindOf("/a.pgn/games"), TGameFileKind::kOther);
    // The control file swaps the extension for .2PC and leaves the dotted folder alone.
    EXPECT_EQ(TGameIndex::ControlFileName("/x.y/Games.pgn"), "/x.y/Games.2PC");
}

TEST(GameIndexControl, AStampedIndexHoldsUntilThePGNFileChanges) {
    TScratchFolder folder;
    TStorageSession storage;
    testsupport::TRecordingUserInterface ui;
    std::string pgn = folder / "games.pgn";
    testsupport::WriteWholeFile(pgn, "[White \"A\"]\n\n1. e4 *\n");
    EXPECT_FALSE(TGameIndex::IsIndexed(pgn));
    TPGN2GM2Converter converter(nullptr, 0);
    ASSERT_TRUE(converter.BuildIndex(pgn));
    EXPECT_TRUE(TGameIndex::IsIndexed(pgn));
    // Building writes a 4-byte control file; the PGN counts as indexed only while both it and the
    // .GMX key file exist and the PGN is unchanged.
    EXPECT_EQ(testsupport::FileSizeOf(folder / "games.2PC"), 4);
    // Each file is removed in turn and then put back byte for byte, so the next check starts from
    // a whole index.
    for (const char* gone : {".GMX", ".2PC"}) {
        std::string saved = testsupport::ReadWholeFile(folder / ("games" + std::string(gone)));
        RemoveFile(folder / ("games" + std::string(gone)));
        EXPECT_FALSE(TGameIndex::IsIndexed(pgn)) << gone;
        testsupport::WriteWholeFile(folder / ("games" + std::string(gone)), saved);
    }
    EXPECT_TRUE(TGameIndex::IsIndexed(pgn));
    // Appending a game makes the file unindexed.
    testsupport::WriteWholeFile(pgn, "[White \"A\"]\n\n1. e4 *\n\n[White \"B\"]\n\n1. d4 *\n");
    EXPECT_FALSE(TGameIndex::IsIndexed(pgn));
    // None of these checks shows a message to the user.
    EXPECT_TRUE(ui.itsShown.empty());
}

// The control file is the index's lock: a build is refused while another holds it (for a build or
// a search), and leaves the index it would have replaced as it was.
TEST(GameIndexControl, ABuildIsRefusedWhileTheControlFileIsHeld) {
    TScratchFolder folder;
    TStorageSession storage;
    testsupport::TRecordingUserInterface ui;
    std::string pgn = folder / "games.pgn";
    testsupport::WriteWholeFile(pgn, "[White \"A\"]\n\n1. e4 *\n\n[White \"B\"]\n\n1. d4 *\n");
    ASSERT_TRUE(TPGN2GM2Converter(nullptr, 0).BuildIndex(pgn));
    std::string index = testsupport::ReadWholeFile(folder / "games.GMX");
    {
        TFile reader;
        ASSERT_EQ(TGameIndex::LockForReading(pgn, reader), 0);
        // The refused build reports through the user interface and returns false, leaving the
        // existing .GMX byte for byte as it was.
        EXPECT_FALSE(TPGN2GM2Converter(nullptr, 0).BuildIndex(pgn));
        TFile builder;
        EXPECT_EQ(TGameIndex::LockForBuilding(pgn, builder), EWOULDBLOCK);
    }
    EXPECT_EQ(ui.Texts(),
              (std::vector<std::string>{
                  pgn + " is being indexed or searched by another program.  Try again when it has "
                        "finished."}));
    EXPECT_TRUE(TGameIndex::IsIndexed(pgn));
    EXPECT_EQ(testsupport::ReadWholeFile(folder / "games.GMX"), index);
    // While a build holds it, a reader is refused and the file is not indexed (no stamp yet).
    TFile builder;
    ASSERT_EQ(TGameIndex::LockForBuilding(pgn, builder), 0);
    EXPECT_FALSE(TGameIndex::IsIndexed(pgn));
    TFile reader;
    EXPECT_EQ(TGameIndex::LockForReading(pgn, reader), EWOULDBLOCK);
}

// The checks made on every open read only the headers, yet find what a damaged index shows.
TEST(GameIndexHealth, TheHeadersTellADamagedIndex) {
    TScratchFolder folder;
    TStorageSession storage;
    testsupport::TRecordingUserInterface ui;
    std::string pgn = folder / "games.pgn";
    std::string text;
    // A hundred one-move games, so a sound index reports 100 games on every key.
    for (int i = 0; i < 100; ++i) text += "[White \"P" + std::to_string(i) + "\"]\n\n1. e4 *\n\n";
    testsupport::WriteWholeFile(pgn, text);
    std::string gmx = folder / "games.GMX";
    std::string gmd = folder / "games.GMD";
    // Page slots of (key length + 9) * 62 + 6 bytes; key 2's header follows key 1's slot.
    const int64_t key2 = (30 + 9) * 62 + 6;
    // One page slot for each of the five keys, whose lengths are 30, 30, 3, 30 and 8: 146 × 62 +
    // 30 = 9082 bytes, so appending that many zero bytes adds exactly one row.
    const int64_t row = (39 + 39 + 12 + 39 + 17) * 62 + 5 * 6;
    // Key 2's header starts at 39 × 62 + 6 = 2424, so its count field sits at 2446, 22 bytes in,
    // as key 1's does.
    struct TCase {
        const char* itsName;
        std::function<void()> itsDamage;
        TIndexHealth itsHealth;
        std::string itsFault;
    } const cases[] = {
        {"sound", [] {}, TIndexHealth::kSound, ""},
        {"no index", [&] { TGameIndex::Erase(pgn); }, TIndexHealth::kMissing, ""},
        {"one count zeroed", [&] { testsupport::PatchFile(gmx, 22, std::string(4, '\0')); },
         TIndexHealth::kDamaged, "key 1 holds 0 entries on "},
        {"counts that differ", [&] { testsupport::PatchFile(gmx, key2 + 22, std::string("\x63\0\0\0", 4)); },
         TIndexHealth::kDamaged, "key 1 holds 100 games, key 2 99"},
        {"a row too many",
         [&] {
             testsupport::WriteWholeFile(gmx,
                                         testsupport::ReadWholeFile(gmx) + std::string(size_t(row), '\0'));
         },
         TIndexHealth::kDamaged, "its key file holds"},
        {"a truncated key file", [&] { std::filesystem::resize_file(gmx, testsupport::FileSizeOf(gmx) - 1); },
         TIndexHealth::kDamaged, "its key file holds"},
        {"a data record", [&] { testsupport::PatchFile(gmd, 8, std::string("\x01\0\0\0", 4)); },
         TIndexHealth::kDamaged, "data file: holds 64 bytes, but HighSlot 1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // The index is rebuilt before every case, so each damage is judged on its own.
        ASSERT_TRUE(TPGN2GM2Converter(nullptr, 0).BuildIndex(pgn));
        c.itsDamage();
        TIndexCheck check = TGameIndex::Check(pgn);
        EXPECT_EQ(check.itsHealth, c.itsHealth);
        // Only the given prefix of the fault text is compared.
        EXPECT_EQ(check.itsFault.substr(0, c.itsFault.size()), c.itsFault);
        // The game count is checked only for the sound index.
        if (c.itsHealth == TIndexHealth::kSound) EXPECT_EQ(check.itsGames, 100);
    }
    EXPECT_TRUE(ui.itsShown.empty());
}

} // namespace
} // namespace marvek::test
