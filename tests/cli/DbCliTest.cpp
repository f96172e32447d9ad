/*
 * Builds small ISAM databases, each a data file and an index file, from test fixtures in a scratch
 * folder, and runs the tool's db verify and db stat commands on them. A test writes a sample
 * fixed-record or variable-record fixture, sometimes after changing one header field, then checks
 * the printed header fields, the per-key tree figures and the fault lines. verify walks the trees
 * and records: on faults it exits 1, printing one "fault:" line each and then a count. stat reads
 * the headers only, so a wrong entry count passes it. Usage errors exit 2, and files that cannot
 * be read or are in use exit 1 with a "cannot ..." line on stderr.
 */
#include <gtest/gtest.h>

#include <vector>

#include "src/platform/File.h"
#include "tests/storage/IsamFixture.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"

namespace marvek {
namespace {

using testsupport::RunCli;
using testsupport::SampleFixedDatabase;
using testsupport::SampleVariableDatabase;
using testsupport::TFixtureDatabase;
using testsupport::TScratchFolder;
using testsupport::WriteWholeFile;

// Each test gets a new scratch folder. Write saves a fixture under the base name "book" there and
// returns that base; the tool adds the file extensions itself.
class DbCli : public ::testing::Test {
protected:
    std::string Write(const TFixtureDatabase& db) {
        std::string base = itsFolder / "book";
        db.Write(base);
        return base;
    }

    TScratchFolder itsFolder;
};

TEST_F(DbCli, VerifyPrintsWhatItFoundAndSound) {
    std::string base = Write(SampleFixedDatabase());
    auto r = RunCli({"db", "verify", base});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    // The record count follows from the header: HighSlot 70 less the 2 slots on the free chain
    // gives "records: 68". Key 1 holds unique 8-byte keys in a tree of depth 2; key 2 allows
    // duplicates.
    EXPECT_EQ(
        r.itsOut,
        "data file: " + base +
            ".DAT (2272 bytes)\n"
            "FreeHead: 3\n"
            "FreeCount: 2\n"
            "HighSlot: 70\n"
            "SlotBytes: 32\n"
            "IndexCount: 2\n"
            "DirtyMark: 0\n"
            "index file: " +
            base +
            ".IX (9050 bytes)\n"
            "key 1: entries 63, depth 2, pages 4, free pages 1, key length 8, duplicates no, root page 3\n"
            "key 2: entries 6, depth 1, pages 2, free pages 1, key length 3, duplicates yes, root page 1\n"
            "records: 68, free slots: 2\n"
            "sound\n");
    EXPECT_EQ(r.itsErr, "");
}

TEST_F(DbCli, VerifyListsOneLinePerFault) {
    TFixtureDatabase db = SampleFixedDatabase();
    // Two independent faults: the dirty mark is set, and key 1's header claims 60 entries while
    // its tree holds 63.
    db.itsDirtyMark = 1;
    db.itsKeys[0].itsEntryCount = 60;
    std::string base = Write(db);
    auto r = RunCli({"db", "verify", base});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_NE(r.itsOut.find("DirtyMark: 1\n"), std::string::npos) << r.itsOut;
    std::string tail =
        "records: 68, free slots: 2\n"
        "fault: data file: DirtyMark is set: the database was not closed properly and needs a rebuild\n"
        "fault: key 1: EntryCount is 60, but the tree holds 63 entries\n"
        "2 faults\n";
    // Guards the substr below, which would throw if the output were shorter than the expected
    // tail.
    ASSERT_GE(r.itsOut.size(), tail.size());
    EXPECT_EQ(r.itsOut.substr(r.itsOut.size() - tail.size()), tail) << r.itsOut;
}

// Where every key index holds one entry per record, their counts must agree: each tree is sound by
// itself, so only the comparison finds a key index that was emptied or left behind.
TEST_F(DbCli, VerifyWithEqualCountsComparesTheKeyIndexes) {
    std::string base = Write(SampleFixedDatabase());
    // The flag asks that every key index hold as many entries as there are records. Key 2 holds 6
    // and key 1 holds 63 against 68 records, so two faults.
    auto r = RunCli({"db", "verify", base, "--equal-counts"});
    EXPECT_EQ(r.itsExitStatus, 1);
    std::string tail =
        "records: 68, free slots: 2\n"
        "fault: key 2: holds 6 entries, but the other key indexes 63 (each should hold one entry "
        "per record or game)\n"
        "fault: data file: holds 68 records, but the key indexes 63 entries each\n"
        "2 faults\n";
    ASSERT_GE(r.itsOut.size(), tail.size());
    EXPECT_EQ(r.itsOut.substr(r.itsOut.size() - tail.size()), tail) << r.itsOut;
    // Without the flag the same files are sound, so both faults above come only from the
    // comparison.
    EXPECT_EQ(RunCli({"db", "verify", base}).itsExitStatus, 0);
}

TEST_F(DbCli, VerifyVariableRecordsAndOtherExtensions) {
    std::string base = Write(SampleVariableDatabase());
    // The same bytes under other extensions.
    ASSERT_EQ(RenameFile(base + ".DAT", base + ".BKP"), 0);
    ASSERT_EQ(RenameFile(base + ".IX", base + ".BKI"), 0);

    auto r = RunCli({"db", "verify", base, "--variable", "--data-ext", "BKP", "--index-ext", "BKI"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsOut << r.itsErr;
    EXPECT_NE(r.itsOut.find("records: 6 in 16 sections, free slots: 1\nsound\n"), std::string::npos)
        << r.itsOut;

    // With the default extensions the data file is missing. That is a failure to verify, not a
    // fault, so stdout stays empty.
    r = RunCli({"db", "verify", base, "--variable"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "cannot verify: data file " + base + ".DAT does not exist\n");
    EXPECT_EQ(r.itsOut, "");
}

TEST_F(DbCli, VerifyJson) {
    std::string base = Write(SampleFixedDatabase());
    auto r = RunCli({"db", "verify", base, "--json"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    for (const char* part :
         {"\"sound\":true", "\"faults\":[]", "\"HighSlot\":70", "\"depth\":2", "\"records\":68"}) {
        EXPECT_NE(r.itsOut.find(part), std::string::npos) << part << " in " << r.itsOut;
    }

    TFixtureDatabase db = SampleFixedDatabase();
    // The free chain still holds 2 slots, so a header count of 4 is the single fault. Write reuses
    // the same base and overwrites both files.
    db.itsFreeCount = 4;
    Write(db);
    r = RunCli({"db", "verify", base, "--json"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_NE(r.itsOut.find("\"faults\":[\"data file: FreeCount is 4, but the free chain holds 2 slots\"]"),
              std::string::npos)
        << r.itsOut;
    EXPECT_NE(r.itsOut.find("\"sound\":false"), std::string::npos) << r.itsOut;
}

TEST_F(DbCli, AHeldDatabaseCannotBeVerified) {
    std::string base = Write(SampleFixedDatabase());
    TFile holder;
    // The holder keeps the data file open read-write until the end of the test, and the tool
    // reports that it is in use rather than verifying it.
    ASSERT_EQ(holder.Open(base + ".DAT", TFileMode::kReadWrite), 0);
    auto r = RunCli({"db", "verify", base});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "cannot verify: data file " + base + ".DAT is in use by another process\n");
}

TEST_F(DbCli, StatPrintsTheHeadersAlone) {
    TFixtureDatabase db = SampleFixedDatabase();
    db.itsKeys[0].itsEntryCount = 60; // stat does not walk, so this goes unnoticed
    std::string base = Write(db);
    auto r = RunCli({"db", "stat", base});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    // Unlike the verify output, there is no depth, no records line and no verdict, and the wrong
    // count of 60 is printed as it stands.
    EXPECT_EQ(r.itsOut,
              "data file: " + base +
                  ".DAT (2272 bytes)\n"
                  "FreeHead: 3\n"
                  "FreeCount: 2\n"
                  "HighSlot: 70\n"
                  "SlotBytes: 32\n"
                  "IndexCount: 2\n"
                  "DirtyMark: 0\n"
                  "index file: " +
                  base +
                  ".IX (9050 bytes)\n"
                  "key 1: entries 60, pages 4, free pages 1, key length 8, duplicates no, root page 3\n"
                  "key 2: entries 6, pages 2, free pages 1, key length 3, duplicates yes, root page 1\n");

    r = RunCli({"db", "stat", base, "--json"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_NE(r.itsOut.find("\"header\":{\"DirtyMark\":0,\"FreeCount\":2"), std::string::npos) << r.itsOut;
    EXPECT_EQ(r.itsOut.find("\"sound\""), std::string::npos) << r.itsOut;

    // Five bytes are shorter than the 21-byte header, so even stat cannot read the file and exits
    // 1.
    WriteWholeFile(base + ".DAT", "short");
    r = RunCli({"db", "stat", base});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_EQ(r.itsErr, "cannot read: data file: holds 5 bytes, fewer than the 21 of its header\n");
}

TEST_F(DbCli, BadArgumentsAreUsageErrors) {
    std::string base = Write(SampleFixedDatabase());
    // In order: no subcommand, no base for verify or stat, an unknown subcommand, a four-letter
    // extension, an extension with a slash, and --variable given to stat, which does not take it.
    // Each must exit 2.
    const std::vector<std::vector<std::string>> cases = {
        {"db"},
        {"db", "verify"},
        {"db", "stat"},
        {"db", "check", base},
        {"db", "verify", base, "--data-ext", "DATA"},
        {"db", "verify", base, "--index-ext", "a/b"},
        {"db", "stat", base, "--variable"},
    };
    for (const auto& args : cases) {
        auto r = RunCli(args);
        EXPECT_EQ(r.itsExitStatus, 2) << args.back() << ": " << r.itsOut << r.itsErr;
    }
}

} // namespace
} // namespace marvek
