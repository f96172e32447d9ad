// Rebuild and reindex: compaction, duplicate keys logged and dropped, interrupted rebuilds,
// broken chains, and recovery of a database that was never closed.

#include "IsamTestBase.h"
#include "src/platform/FileLock.h"
#include "src/storage/Verifier.h"

#include <filesystem>
#include <map>

namespace marvek::test {
namespace {

using namespace isam;

// Records carry their key at offset 4, after the four zero bytes every record starts with.
bool KeyAtFour(const uint8_t* record, int length, int, TIsamKey& key) {
    // Records under 8 bytes cannot hold the four zero bytes and the key, so the callback returns
    // false for them; the unnamed int argument is ignored.
    if (length < 8) return false;
    key = MakeIsamKey(std::string_view(reinterpret_cast<const char*>(record) + 4, 4));
    return true;
}

// Builds a slot-sized record of fill bytes, with four leading zero bytes and then the key at
// offset 4. The key must fit in slotBytes - 4 bytes; nothing checks this.
std::vector<uint8_t> Keyed(int slotBytes, const std::string& key, uint8_t fill) {
    std::vector<uint8_t> r(static_cast<size_t>(slotBytes), fill);
    r[0] = r[1] = r[2] = r[3] = 0;
    std::copy(key.begin(), key.end(), r.begin() + 4);
    return r;
}

class IsamRebuildTest : public IsamTest {
protected:
    // One index of 4-byte keys without duplicates, matching the key KeyAtFour reads.
    const TKeyDescription itsKeys[1] = {{4, false}};

    // Maps every key in index 1 to its record, read as a chain when variable is set and as one
    // fixed slot otherwise. If the open fails, it records the failure and returns an empty map.
    // The tests use it to compare a database before and after a rebuild.
    std::map<std::string, std::vector<uint8_t>> Contents(bool variable) {
        std::map<std::string, std::vector<uint8_t>> all;
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, Base(), true, false);
        EXPECT_TRUE(IsamOK()) << IsamError();
        if (db == nullptr) return all;
        TIsamKey key = K("");
        // Each BTFindFollowing replaces key with the next key, so a walk that starts from the
        // empty key visits the index in order; it ends when a call fails, normally because nothing
        // follows.
        for (RecRef ref = BTFindFollowing(db, 1, key); IsamOK(); ref = BTFindFollowing(db, 1, key)) {
            std::vector<uint8_t> record(kMaxVariableRead);
            if (variable) {
                record.resize(BTGetVariableRec(db, ref, record.data()));
            } else {
                record.resize(size_t(BTRecLength(db)));
                BTGetRec(db, ref, record.data());
            }
            all[Text(key)] = record;
        }
        BTCloseDatabase(db);
        return all;
    }

    // A database of three keyed records.
    void MakeThreeRecords() {
        BTCreateDatabase(Base(), 32, 1, itsKeys);
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, Base(), false, false);
        for (const char* key : {"aaaa", "bbbb", "cccc"})
            BTAddKey(db, 1, K(key), BTAddRec(db, Keyed(32, key, 'x').data()));
        BTCloseDatabase(db);
    }

    // Runs the verifier on the closed files and reports the first fault or, when none is listed,
    // why opening failed.
    void ExpectSound(bool variable) {
        TVerifyOptions options{Base()};
        options.itsVariable = variable;
        TVerifyReport report = VerifyDatabase(options);
        EXPECT_TRUE(report.Sound()) << (report.itsFaults.empty() ? report.itsOpenError : report.itsFaults[0]);
    }
};

TEST_F(IsamRebuildTest, CompactsLiveRecordsIntoTheFirstSlots) {
    BTCreateDatabase(Base(), 32, 1, itsKeys);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    for (int i = 0; i < 10; ++i) {
        std::string key = "k" + std::to_string(100 + i);
        RecRef ref = BTAddRec(db, Keyed(32, key.substr(0, 4), uint8_t(i)).data());
        BTAddKey(db, 1, K(key.substr(0, 4)), ref);
    }
    // Three records and three keys are removed, which leaves seven live records; the rebuild must
    // pack them so the data file is exactly slot 0 plus seven slots.
    for (RecRef ref : {2, 5, 9}) BTDeleteRec(db, ref);
    // In this unique index the keys are deleted by key, with reference 0.
    for (const char* key : {"k101", "k104", "k108"}) BTDeleteKey(db, 1, K(key), 0);
    BTCloseDatabase(db);
    auto before = Contents(false);

    // The rebuild reads each record's key through KeyAtFour to build the index again.
    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    std::vector<uint8_t> data = ReadWholeFileBytes(Base() + ".DAT");
    EXPECT_EQ(data.size(), 8u * 32);              // slot 0 and seven records
    EXPECT_EQ(data[0] & data[1] & data[2], 0xFF); // empty free chain
    EXPECT_EQ(Contents(false), before);
    EXPECT_FALSE(std::filesystem::exists(Base() + ".SAV"));
    EXPECT_FALSE(std::filesystem::exists(Base() + ".MSG"));
    ExpectSound(false);
}

TEST_F(IsamRebuildTest, SecondRecordWithAUniqueKeyIsLoggedAndDropped) {
    // With no index, both records keyed same are stored. The rebuild adds them to a unique index,
    // keeps the first one (fill 'a'), and logs and drops reference 3.
    BTCreateDatabase(Base(), 32, 0, nullptr);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    BTAddRec(db, Keyed(32, "same", 'a').data());
    BTAddRec(db, Keyed(32, "othr", 'b').data());
    BTAddRec(db, Keyed(32, "same", 'c').data());
    BTCloseDatabase(db);

    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    auto contents = Contents(false);
    ASSERT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents["same"][31], 'a');
    std::vector<uint8_t> log = ReadWholeFileBytes(Base() + ".MSG");
    // The log holds a text line naming the key, key number and reference, a second text line, then
    // the dropped record's raw 32 bytes and a newline.
    std::string expected = "Key:<same> KeyNr: 1 Ref: 3 not added\nData record deleted - Dump follows\n";
    std::string dump(reinterpret_cast<const char*>(Keyed(32, "same", 'c').data()), 32);
    EXPECT_EQ(std::string(log.begin(), log.end()), expected + dump + "\n");
    ExpectSound(false);
}

TEST_F(IsamRebuildTest, AWorkingCopyLeftBehindIsPutBackAndRebuilt) {
    MakeThreeRecords();
    const auto before = Contents(false);
    const auto original = ReadWholeFileBytes(Base() + ".DAT");
    struct TCase {
        const char* itsName;
        std::optional<std::vector<uint8_t>> itsData; // what the interrupted rebuild left as data file
    };
    // Each case is a state an interrupted rebuild can leave: the working copy .SAV holds the
    // original data file, and .DAT is missing, partly written, or a full copy.
    const TCase cases[] = {
        {"right after the move", std::nullopt},
        {"while copying", std::vector<uint8_t>(40, 0)},
        {"after copying", original},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // A finished rebuild deletes .SAV, so every pass writes it again; the rebuild must restore
        // the original contents from it, whatever .DAT holds.
        WriteWholeFileBytes(Base() + ".SAV", original);
        if (c.itsData)
            WriteWholeFileBytes(Base() + ".DAT", *c.itsData);
        else
            std::filesystem::remove(Base() + ".DAT");
        BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
        ASSERT_TRUE(IsamOK()) << IsamError();
        EXPECT_EQ(Contents(false), before);
        EXPECT_FALSE(std::filesystem::exists(Base() + ".SAV"));
        ExpectSound(false);
    }

    // With no .SAV left and .DAT removed, there is nothing to rebuild and kDataFileNotFound is
    // reported; a slot size of 70000 is refused with kSlotTooLarge.
    std::filesystem::remove(Base() + ".DAT");
    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    EXPECT_EQ(IsamError(), kDataFileNotFound);
    BTRebuildDatabase(Base(), 70000, 0, KeyAtFour, itsKeys);
    EXPECT_EQ(IsamError(), kSlotTooLarge);
}

// A working copy whose rebuild is still running (in another program) is left alone: the second
// rebuild is refused as the files being in use, and never rolls the first one back.
TEST_F(IsamRebuildTest, AWorkingCopyOfARunningRebuildIsLeftToIt) {
    MakeThreeRecords();
    const auto before = Contents(false);
    const auto original = ReadWholeFileBytes(Base() + ".DAT");

    // The running rebuild: it claimed the data file, moved it to the working copy, and is
    // writing the new data file.
    TFileClaim running;
    // While this claim on the data file is held, a rebuild fails with EWOULDBLOCK and leaves both
    // the working copy and the half-written data file as they are.
    ASSERT_EQ(running.Claim(Base() + ".DAT"), 0);
    std::filesystem::rename(Base() + ".DAT", Base() + ".SAV");
    const std::vector<uint8_t> halfWritten(40, 7);
    WriteWholeFileBytes(Base() + ".DAT", halfWritten);
    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    EXPECT_EQ(IsamOsError(), EWOULDBLOCK);
    EXPECT_EQ(ReadWholeFileBytes(Base() + ".SAV"), original);
    EXPECT_EQ(ReadWholeFileBytes(Base() + ".DAT"), halfWritten);

    // Claimed before it moved the file, the data file is the running rebuild's too.
    std::filesystem::rename(Base() + ".SAV", Base() + ".DAT");
    // With the original back under .DAT and the claim still held, the rebuild is refused again and
    // the file stays unchanged.
    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    EXPECT_EQ(IsamOsError(), EWOULDBLOCK);
    EXPECT_EQ(ReadWholeFileBytes(Base() + ".DAT"), original);

    // Once it has ended, a rebuild goes on as usual.
    running.Release();
    BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    EXPECT_EQ(Contents(false), before);
    ExpectSound(false);
}

TEST_F(IsamRebuildTest, ARebuildCutShortAtAnyWriteIsFinishedByTheNext) {
    BTCreateDatabase(Base(), 64, 1, itsKeys);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    // 120 variable records of 20 + (i * 53) % 400 bytes, for example 73 bytes for i = 1, span one
    // or more sections. Every seventh one (i = 0, 7, ..., 119) is then deleted, so the rebuild has
    // gaps to close.
    for (int i = 0; i < 120; ++i) {
        std::string key = std::to_string(1000 + i);
        auto record = Keyed(20 + (i * 53) % 400, key, uint8_t(i));
        BTAddKey(db, 1, K(key), BTAddVariableRec(db, record.data(), uint16_t(record.size())));
    }
    for (int i = 0; i < 120; i += 7) {
        std::string key = std::to_string(1000 + i);
        RecRef ref = BTFindKey(db, 1, K(key));
        BTDeleteKey(db, 1, K(key), ref);
        BTRemoveVariableRec(db, ref);
    }
    BTCloseDatabase(db);
    const auto before = Contents(true);
    const auto data = ReadWholeFileBytes(Base() + ".DAT");
    const auto index = ReadWholeFileBytes(Base() + ".IX");

    int crashes = 0;
    // Each pass restores the same files and makes the n-th write of the rebuild fail as a crash
    // would. A rebuild that is cut short is followed by a normal one, which must finish the job;
    // the loop stops at the first n the rebuild survives, after every earlier write has been
    // tried.
    for (int n = 0; n < 500; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n));
        // The working copy and log left by the previous pass are removed, so every pass starts
        // from the same state.
        for (const char* ext : {".SAV", ".MSG"}) std::filesystem::remove(Base() + ext);
        WriteWholeFileBytes(Base() + ".DAT", data);
        WriteWholeFileBytes(Base() + ".IX", index);
        FileFaults().itsCrashAfterWrites = n;
        BTRebuildVariableDatabase(Base(), 64, 1, KeyAtFour, itsKeys);
        const bool completed = IsamOK();
        // Faults are cleared first, so the finishing rebuild runs without injected failures.
        FileFaults().Reset();
        if (!completed) {
            ++crashes;
            // The process died here; the next rebuild starts from what it left.
            BTRebuildVariableDatabase(Base(), 64, 1, KeyAtFour, itsKeys);
            ASSERT_TRUE(IsamOK()) << IsamError();
        }
        EXPECT_EQ(Contents(true), before);
        EXPECT_FALSE(std::filesystem::exists(Base() + ".SAV"));
        ExpectSound(true);
        if (completed) break;
    }
    EXPECT_GE(crashes, 3); // the copy, the index and the header were each cut short
}

TEST_F(IsamRebuildTest, AnOperationTheJournalUndoesIsNotKept) {
    BTCreateDatabase(Base(), 32, 1, itsKeys);
    IsamDatabase* db = nullptr;
    // Opened with the last flag set, the database keeps a journal, the .DIA file.
    BTOpenDatabase(db, Base(), false, true);
    for (const char* key : {"aaaa", "bbbb"})
        BTAddKey(db, 1, K(key), BTAddRec(db, Keyed(32, key, 'x').data()));
    BTCloseDatabase(db);
    const auto before = Contents(false);
    const auto data = ReadWholeFileBytes(Base() + ".DAT");
    const auto index = ReadWholeFileBytes(Base() + ".IX");

    // Each pass restores the snapshot, removes the journal left by the last pass, and lets the add
    // of cccc fail after n writes; a pass whose add completes ends the loop.
    for (int n = 0; n < 20; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n));
        WriteWholeFileBytes(Base() + ".DAT", data);
        WriteWholeFileBytes(Base() + ".IX", index);
        std::filesystem::remove(Base() + ".DIA");
        BTOpenDatabase(db, Base(), false, true);
        ASSERT_TRUE(IsamOK());
        FileFaults().itsCrashAfterWrites = n;
        BTAddRec(db, Keyed(32, "cccc", 'y').data());
        const bool completed = IsamOK();
        BTCloseDatabase(db); // a journaled close writes nothing, so the crash state stays
        FileFaults().Reset();
        if (completed) break;
        // The journal undoes the record the crash cut short: the rebuild must not keep it.
        BTRebuildDatabase(Base(), 32, 1, KeyAtFour, itsKeys);
        ASSERT_TRUE(IsamOK()) << IsamError();
        EXPECT_EQ(Contents(false), before);
        EXPECT_FALSE(std::filesystem::exists(Base() + ".DIA"));
        ExpectSound(false);
    }
}

TEST_F(IsamRebuildTest, BrokenChainIsDroppedAndTheRestKept) {
    BTCreateDatabase(Base(), 64, 0, nullptr);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    std::vector<uint8_t> big = Keyed(200, "long", 'L');
    std::vector<uint8_t> other = Keyed(150, "kept", 'K');
    // A 200-byte record needs four sections (58 + 57 + 57 + 28 bytes) in 64-byte slots; bytes 60
    // and 61 of a slot hold the link to the next section, low byte first.
    RecRef broken = BTAddVariableRec(db, big.data(), 200);
    BTAddVariableRec(db, other.data(), 150);
    BTAddVariableRec(db, Keyed(20, "tiny", 'T').data(), 20);
    // Free the broken record's second section: its chain now runs into a free slot.
    std::vector<uint8_t> first(64), second(64);
    // The slot to free is found by following the links from the record's first slot.
    BTGetRec(db, broken, first.data());
    int32_t link = first[60] | first[61] << 8;
    BTGetRec(db, link, second.data());
    BTDeleteRec(db, second[60] | second[61] << 8);
    BTCloseDatabase(db);

    // Rebuilt with a unique 4-byte key, the records keyed kept and tiny must survive, and the one
    // keyed long must be left out.
    BTRebuildVariableDatabase(Base(), 64, 1, KeyAtFour, itsKeys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    auto contents = Contents(true);
    EXPECT_EQ(contents.size(), 2u);
    EXPECT_EQ(contents["kept"], other);
    EXPECT_EQ(contents.count("long"), 0u);
    ExpectSound(true);
}

TEST_F(IsamRebuildTest, ChainWhoseFirstSectionIsTooShortIsDropped) {
    BTCreateDatabase(Base(), 64, 0, nullptr);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    RecRef damaged = BTAddVariableRec(db, Keyed(100, "long", 'L').data(), 100);
    std::vector<uint8_t> other = Keyed(150, "kept", 'K');
    BTAddVariableRec(db, other.data(), 150);
    BTCloseDatabase(db);
    // The first section claims 2 bytes: the record read from the chain starts with 2 zero bytes
    // and goes on with the second section's "LL...".
    auto data = ReadWholeFileBytes(Base() + ".DAT");
    // Bytes 58 and 59 of a section hold its byte count, low byte first; the first section of a
    // 100-byte record normally counts 58.
    data[size_t(damaged) * 64 + 58] = 2;
    data[size_t(damaged) * 64 + 59] = 0;
    WriteWholeFileBytes(Base() + ".DAT", data);

    BTRebuildVariableDatabase(Base(), 64, 1, KeyAtFour, itsKeys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    auto contents = Contents(true);
    // Only the undamaged record is kept.
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents["kept"], other);
    ExpectSound(true);
}

TEST_F(IsamRebuildTest, ChainOfNoBytesIsCopiedAsAnEmptyRecord) {
    BTCreateDatabase(Base(), 64, 0, nullptr);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    std::vector<uint8_t> kept = Keyed(20, "kept", 'K');
    BTAddVariableRec(db, kept.data(), 20);
    RecRef emptied = BTAddVariableRec(db, Keyed(20, "gone", 'G').data(), 20);
    BTCloseDatabase(db);
    // A damaged file: the second record's only section counts no bytes.
    auto data = ReadWholeFileBytes(Base() + ".DAT");
    // Setting both count bytes to zero empties the record's single section; its link is left as it
    // is.
    data[size_t(emptied) * 64 + 58] = data[size_t(emptied) * 64 + 59] = 0;
    WriteWholeFileBytes(Base() + ".DAT", data);

    // Rebuilt with no index and no key callback, the record is copied rather than dropped: slot 0,
    // kept in slot 1, and a zero-count section in slot 2.
    BTRebuildVariableDatabase(Base(), 64, 0, nullptr, nullptr);
    ASSERT_TRUE(IsamOK()) << IsamError();
    auto rebuilt = ReadWholeFileBytes(Base() + ".DAT");
    ASSERT_EQ(rebuilt.size(), 3u * 64);
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), rebuilt.begin() + 64));
    EXPECT_EQ(rebuilt[2 * 64 + 58] | rebuilt[2 * 64 + 59] << 8, 0);
}

TEST_F(IsamRebuildTest, DatabaseNeverClosedIsRecoveredByARebuild) {
    TKeyDescription keys[] = {{4, false}};
    BTCreateDatabase(Base(), 64, 1, keys);
    IsamDatabase* db = nullptr;
    BTOpenDatabase(db, Base(), false, false);
    std::map<std::string, std::vector<uint8_t>> expected;
    for (int i = 0; i < 500; ++i) {
        std::string key = std::to_string(1000 + i);
        auto record = Keyed(20 + (i * 37) % 300, key, uint8_t(i));
        RecRef ref = BTAddVariableRec(db, record.data(), uint16_t(record.size()));
        BTAddKey(db, 1, K(key), ref);
        // The expected map gives every key the record written for it.
        expected[key] = record;
    }
    // The process dies: nothing is written back, the files keep their dirty mark.
    auto data = ReadWholeFileBytes(Base() + ".DAT");
    auto index = ReadWholeFileBytes(Base() + ".IX");
    BTCloseDatabase(db);
    WriteWholeFileBytes(Base() + ".DAT", data);
    WriteWholeFileBytes(Base() + ".IX", index);
    BTOpenDatabase(db, Base(), false, false);
    EXPECT_EQ(IsamError(), kRebuildNeeded);

    // A rebuild must then give back all 500 records under their keys.
    BTRebuildVariableDatabase(Base(), 64, 1, KeyAtFour, keys);
    ASSERT_TRUE(IsamOK()) << IsamError();
    EXPECT_EQ(Contents(true), expected);
    ExpectSound(true);
}

} // namespace
} // namespace marvek::test
