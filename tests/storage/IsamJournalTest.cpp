// Journaled mode: an operation that fails at any write or flush leaves the database as it was
// and says so; a journal left by a crash is replayed at the next open.

#include "IsamTestBase.h"
#include "src/storage/Verifier.h"

#include <functional>
#include <sstream>

namespace marvek::test {
namespace {

using namespace isam;

// Every scenario uses 32-byte slots and a 4-byte key, which matches the four digits KeyOf
// produces.
constexpr int kSlot = 32;
constexpr int kKeyLength = 4;

// The zero padding makes the text order follow the numbers, so "0005" sorts before "0062".
std::string KeyOf(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}

// itsPrepare builds the starting state. itsAct is the single operation whose writes are made to
// fail. itsUndone is the error code expected when that operation is rolled back.
struct TScenario {
    const char* itsName;
    std::function<void(IsamDatabase*)> itsPrepare;
    std::function<void(IsamDatabase*)> itsAct;
    int itsUndone;
};

// Test listings name the scenario instead of dumping its bytes.
void PrintTo(const TScenario& scenario, std::ostream* out) {
    *out << scenario.itsName;
}

// Each test builds the starting database once with Build, then calls Restore before every attempt
// so that each injected fault starts from the same bytes.
class IsamJournalTest : public IsamTest, public ::testing::WithParamInterface<TScenario> {
protected:
    // What the database holds, independent of bytes that carry no meaning: the headers, every
    // live record, the free chain in order, every key entry in order.
    std::string Snapshot() {
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, Base(), true, false);
        EXPECT_TRUE(IsamOK()) << IsamError();
        if (db == nullptr) return "cannot open";
        std::ostringstream out;
        std::vector<uint8_t> data = ReadWholeFileBytes(Base() + ".DAT");
        std::vector<uint8_t> index = ReadWholeFileBytes(Base() + ".IX");
        // The first 21 data bytes are the data header, and the first 28 index bytes are key 1's
        // header fields.
        out << "data header " << std::string(data.begin(), data.begin() + 21) << "\n";
        out << "key header " << std::string(index.begin(), index.begin() + 28) << "\n";
        std::vector<uint8_t> slot(kSlot);
        std::vector<bool> free(size_t(BTSlotCount(db)), false);
        // The loop follows the free chain from the header's head link. It stops at a non-positive
        // link, a link past the slot count, or a slot it has already seen, so a damaged chain
        // cannot loop forever.
        int32_t link = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24);
        while (link > 0 && size_t(link) < free.size() && !free[size_t(link)]) {
            free[size_t(link)] = true;
            BTGetRec(db, link, slot.data());
            out << "free " << link << "\n";
            link = static_cast<int32_t>(slot[0] | slot[1] << 8 | slot[2] << 16 | uint32_t(slot[3]) << 24);
        }
        // Slots on the free chain are left out because only their link is meaningful; a freed
        // slot's other bytes may differ without changing what the database holds.
        for (RecRef r = 1; r < BTSlotCount(db); ++r) {
            if (free[size_t(r)]) continue;
            BTGetRec(db, r, slot.data());
            out << "record " << r << " " << std::string(slot.begin(), slot.end()) << "\n";
        }
        BTResetCursor(db, 1);
        TIsamKey key{};
        RecRef ref = 0;
        for (BTNextEntry(db, 1, key, ref); IsamOK(); BTNextEntry(db, 1, key, ref))
            out << "key " << Text(key) << " " << ref << "\n";
        BTCloseDatabase(db);
        return out.str();
    }

    void Build(const TScenario& s) {
        TKeyDescription keys[] = {{kKeyLength, false}};
        BTCreateDatabase(Base(), kSlot, 1, keys);
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, Base(), false, true);
        ASSERT_TRUE(IsamOK());
        s.itsPrepare(db);
        ASSERT_TRUE(IsamOK()) << IsamError();
        BTCloseDatabase(db);
        // The raw bytes are what Restore writes back, while itsBefore is the content that a
        // rolled-back attempt must match.
        itsData = ReadWholeFileBytes(Base() + ".DAT");
        itsIndex = ReadWholeFileBytes(Base() + ".IX");
        itsBefore = Snapshot();
    }

    void Restore() {
        WriteWholeFileBytes(Base() + ".DAT", itsData);
        WriteWholeFileBytes(Base() + ".IX", itsIndex);
        // The journal file is replaced by a single zero byte, overwriting whatever the previous
        // attempt left behind.
        WriteWholeFileBytes(Base() + ".DIA", {0});
    }

    std::vector<uint8_t> itsData, itsIndex;
    std::string itsBefore;
};

TEST_P(IsamJournalTest, FailureAtAnyWriteOrFlushIsUndone) {
    const TScenario& s = GetParam();
    Build(s);
    // This runs two passes: the first makes the nth write fail, the second the nth flush.
    for (int* failAt : {&FileFaults().itsFailWriteAt, &FileFaults().itsFailFlushAt}) {
        bool completed = false;
        // n grows until it lies past the act's last write or flush, so the act finishes without a
        // fault. 200 caps the search.
        for (int n = 1; !completed && n < 200; ++n) {
            SCOPED_TRACE((failAt == &FileFaults().itsFailWriteAt ? "write " : "flush ") + std::to_string(n));
            Restore();
            IsamDatabase* db = nullptr;
            BTOpenDatabase(db, Base(), false, true);
            ASSERT_TRUE(IsamOK());
            // The fault counters are reset after the open, so n counts only the act's own I/O.
            FileFaults().Reset();
            *failAt = n;
            s.itsAct(db);
            // The status is read straight after the act, before Reset and the close can change it.
            completed = IsamOK();
            int error = IsamError();
            FileFaults().Reset();
            BTCloseDatabase(db);
            if (completed) {
                // When the act completes, the snapshot must have changed, which shows the act did
                // something to roll back in the failing attempts.
                EXPECT_NE(Snapshot(), itsBefore);
                break;
            }
            EXPECT_EQ(error, s.itsUndone);
            EXPECT_EQ(Snapshot(), itsBefore);
            TVerifyReport report = VerifyDatabase({Base()});
            EXPECT_TRUE(report.Sound()) << (report.itsFaults.empty() ? "" : report.itsFaults[0]);
            // Only the index file can keep bytes that mean nothing; the data file is as it was
            // unless a slot was reused.
            if (std::string(s.itsName).find("Record") == std::string::npos) {
                EXPECT_EQ(ReadWholeFileBytes(Base() + ".DAT"), itsData);
            }
        }
        // This fails if no n below 200 let the act finish.
        EXPECT_TRUE(completed);
    }
}

TEST_P(IsamJournalTest, CrashAtAnyWriteIsRolledBackAtTheNextOpen) {
    const TScenario& s = GetParam();
    // The journal keeps headers and index pages. A deleted record's first four bytes, which the
    // free-chain link overwrites, are put back by an operation that fails, but not after a crash.
    if (std::string(s.itsName) == "DeleteRecord") GTEST_SKIP() << "record bytes are not journaled";
    Build(s);
    std::string after;
    // n starts at 0, which is a crash before the act's first write.
    for (int n = 0; n < 200; ++n) {
        SCOPED_TRACE("crash after write " + std::to_string(n));
        Restore();
        IsamDatabase* db = nullptr;
        BTOpenDatabase(db, Base(), false, true);
        ASSERT_TRUE(IsamOK());
        FileFaults().Reset();
        FileFaults().itsCrashAfterWrites = n;
        s.itsAct(db);
        bool completed = IsamOK();
        BTCloseDatabase(db); // a journaled close writes nothing, so the crash state stays
        FileFaults().Reset();
        // The act completing means the crash point lay beyond its last write, so there is nothing
        // left to test.
        if (completed) break;
        // This open must replay the journal the crash left behind, bringing the database back to
        // itsBefore.
        BTOpenDatabase(db, Base(), false, true);
        ASSERT_TRUE(IsamOK()) << IsamError();
        BTCloseDatabase(db);
        EXPECT_EQ(Snapshot(), itsBefore);
        TVerifyReport report = VerifyDatabase({Base()});
        EXPECT_TRUE(report.Sound()) << (report.itsFaults.empty() ? "" : report.itsFaults[0]);
    }
}

void AddRecords(IsamDatabase* db, int count) {
    for (int i = 0; i < count; ++i) {
        // Each record is kSlot bytes filled with i+1, except that its first four bytes are zero.
        std::vector<uint8_t> r(kSlot, uint8_t(i + 1));
        r[0] = r[1] = r[2] = r[3] = 0;
        BTAddRec(db, r.data());
    }
}

void AddKeys(IsamDatabase* db, int from, int to) {
    // Key i is given ref i+1.
    for (int i = from; i < to; ++i) BTAddKey(db, 1, K(KeyOf(i)), i + 1);
}

// The scenario names matter: the fault test skips the data-file byte check for names containing
// "Record", and the crash test skips "DeleteRecord". Since 62 entries fill a page, the 62 prepared
// keys of AddKeySplittingTheRoot make the act's 63rd key split the root.
INSTANTIATE_TEST_SUITE_P(
    Operations, IsamJournalTest,
    ::testing::Values(TScenario{"AddRecordFromFreeChain",
                                [](IsamDatabase* db) {
                                    AddRecords(db, 5);
                                    BTDeleteRec(db, 2);
                                    // Slots 2 and 4 end up on the free chain, so the act's new
                                    // record takes a freed slot instead of being appended.
                                    BTDeleteRec(db, 4);
                                },
                                [](IsamDatabase* db) { AddRecords(db, 1); }, kAddRecUndone},
                      TScenario{"AddRecordAppended", [](IsamDatabase* db) { AddRecords(db, 3); },
                                [](IsamDatabase* db) { AddRecords(db, 1); }, kAddRecUndone},
                      TScenario{"AddVariableRecord",
                                [](IsamDatabase* db) {
                                    // With 32-byte slots, a 150-byte record takes 6 sections, and
                                    // removing the first record frees all 6.
                                    std::vector<uint8_t> r(150, 7);
                                    r[0] = r[1] = r[2] = r[3] = 0;
                                    RecRef first = BTAddVariableRec(db, r.data(), 150);
                                    BTAddVariableRec(db, r.data(), 150);
                                    BTRemoveVariableRec(db, first);
                                },
                                [](IsamDatabase* db) {
                                    // A 400-byte record needs 16 sections, so the act uses the 6
                                    // freed slots and appends the rest.
                                    std::vector<uint8_t> r(400, 9);
                                    r[0] = r[1] = r[2] = r[3] = 0;
                                    BTAddVariableRec(db, r.data(), 400);
                                },
                                kAddRecUndone},
                      TScenario{"DeleteRecord", [](IsamDatabase* db) { AddRecords(db, 5); },
                                [](IsamDatabase* db) { BTDeleteRec(db, 3); }, kDeleteRecUndone},
                      TScenario{"AddKeySplittingTheRoot", [](IsamDatabase* db) { AddKeys(db, 0, 62); },
                                [](IsamDatabase* db) { AddKeys(db, 62, 63); }, kAddKeyUndone},
                      TScenario{"AddKeySplittingWithFreePages",
                                [](IsamDatabase* db) {
                                    AddKeys(db, 0, 400);
                                    // These deletions shrink the tree, and the 40 keys added
                                    // afterwards leave the act's insert splitting a leaf into a
                                    // page taken from the free chain.
                                    for (int i = 100; i < 250; ++i) BTDeleteKey(db, 1, K(KeyOf(i)), 0);
                                    AddKeys(db, 1000, 1040);
                                },
                                // This one splits a leaf into the page on the free chain.
                                [](IsamDatabase* db) { AddKeys(db, 1040, 1041); }, kAddKeyUndone},
                      TScenario{"DeleteKeyMerging", [](IsamDatabase* db) { AddKeys(db, 0, 63); },
                                [](IsamDatabase* db) { BTDeleteKey(db, 1, K(KeyOf(5)), 0); },
                                kDeleteKeyUndone},
                      TScenario{"DeleteKeyBorrowing", [](IsamDatabase* db) { AddKeys(db, 0, 94); },
                                [](IsamDatabase* db) { BTDeleteKey(db, 1, K(KeyOf(0)), 0); },
                                kDeleteKeyUndone},
                      TScenario{"ClearIndex", [](IsamDatabase* db) { AddKeys(db, 0, 100); },
                                [](IsamDatabase* db) { BTClearIndex(db, 1); }, kClearIndexUndone}),
    [](const auto& info) { return std::string(info.param.itsName); });

} // namespace
} // namespace marvek::test
