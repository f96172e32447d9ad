// The "games" commands of the command-line tool, run as a real process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "src/platform/File.h"
#include "src/platform/FileSystem.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"

namespace marvek::test {
namespace {

using testsupport::RunCli;
using testsupport::TRunningProgram;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Whether process pid holds a lock on the file at path (as the kernel lists it, without taking it).
bool HoldsLock(pid_t pid, const std::string& path) {
    // True if any lock holder listed for the file has this pid.
    for (const TLockHolder& holder : FileLockHolders(path))
        if (holder.itsPid == pid) return true;
    return false;
}

// Each test writes a two-game PGN into its scratch folder and sets MARVEK_HOME to a home folder
// inside it, where the tool keeps GAMES.INI. itsFolder is declared before itsHome, so it is
// already built when itsHome's initializer uses its path.
class GamesCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The first game is a Tal win as White with ECO B10, dated 1959, at Bled. The second is a
        // draw with Tal as Black and no date, ECO or site.
        testsupport::WriteWholeFile(
            Pgn(), "[White \"Tal, M\"]\n[Black \"Smyslov\"]\n[Date \"1959.09.17\"]\n"
                   "[ECO \"B10\"]\n[Site \"Bled\"]\n[Result \"1-0\"]\n\n1. e4 c6 2. d4 1-0\n\n"
                   "[White \"Smyslov\"]\n[Black \"Tal, M\"]\n[Result \"1/2-1/2\"]\n\n"
                   "1. e4 c5 2. Nf3 1/2-1/2\n");
    }
    std::string Pgn() const { return itsFolder / "games.pgn"; }

    TScratchFolder itsFolder;
    TScopedEnvironment itsHome{"MARVEK_HOME", itsFolder / "home"};
};

TEST_F(GamesCli, IndexesSearchesAndCopies) {
    auto status = RunCli({"games", "status", Pgn()});
    ASSERT_EQ(status.itsExitStatus, 0) << status.itsErr;
    EXPECT_NE(status.itsOut.find("indexed: no\n"), std::string::npos) << status.itsOut;
    // Answered No, the question skips the file.
    auto skipped = RunCli({"--no", "games", "search", Pgn()});
    EXPECT_EQ(skipped.itsExitStatus, 0);
    EXPECT_NE(skipped.itsErr.find("This file was skipped: " + Pgn()), std::string::npos) << skipped.itsErr;

    auto index = RunCli({"games", "index", Pgn()});
    ASSERT_EQ(index.itsExitStatus, 0) << index.itsErr;
    // The 26 characters include "0 sec", so this relies on two games indexing in under a second.
    EXPECT_EQ(index.itsOut.substr(0, 26), "2 games converted in 0 sec");
    status = RunCli({"games", "status", Pgn()});
    EXPECT_NE(status.itsOut.find("indexed: yes\ngames: 2\n"), std::string::npos) << status.itsOut;

    // "tal" matches "Tal, M", so the name filter ignores case. Only the first game has Tal as
    // White. The row is tab-separated: ECO, White, Black, result, year, site, file and a final
    // field.
    auto found = RunCli({"games", "search", Pgn(), "--white", "tal", "--pgn", itsFolder / "out.pgn"});
    ASSERT_EQ(found.itsExitStatus, 0) << found.itsErr;
    EXPECT_EQ(found.itsOut, "B10\tTal, M\tSmyslov\t1-0\t1959\tBled\t" + Pgn() +
                                "\t0\nGames in this List: 1\nStatistics Win-Draw-Loss: 1-0-0\n"
                                "Games Added To PGN File: 1\n");
    EXPECT_EQ(testsupport::ReadWholeFile(itsFolder / "out.pgn").substr(0, 19), "[White \"Tal, M\"]\n[B");

    // The move filter picks the Sicilian game, and the result filter must then also accept its
    // draw.
    auto json = RunCli({"games", "search", Pgn(), "--moves", "e4 c5 Nf3", "--result", "draw", "--json"});
    ASSERT_EQ(json.itsExitStatus, 0) << json.itsErr;
    EXPECT_NE(json.itsOut.find("\"white\": \"Smyslov\""), std::string::npos) << json.itsOut;
    EXPECT_NE(json.itsOut.find("\"draws\": 1"), std::string::npos) << json.itsOut;

    // A two-digit year is refused with status 1, not as a usage error.
    auto refused = RunCli({"games", "search", Pgn(), "--year", "59"});
    EXPECT_EQ(refused.itsExitStatus, 1);
    EXPECT_EQ(refused.itsErr, "The starting year must be four digits.\n");
}

// A result asked for finds only games with that result, and a Latin-1 name (PGN's own character
// set) comes out as UTF-8.
TEST_F(GamesCli, ResultsAreExactAndLatin1NamesComeOutAsUtf8) {
    const std::string pgn = itsFolder / "latin1.pgn";
    testsupport::WriteWholeFile(pgn,
                                "[White \"\xD3lafsson, F\"]\n[Black \"B\"]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n"
                                "[White \"Unfinished\"]\n[Black \"B\"]\n[Result \"*\"]\n\n1. d4 *\n");
    // --yes answers the indexing question for this new file. The "*" game must not match a 1-0
    // filter.
    auto won = RunCli({"--yes", "games", "search", pgn, "--result", "1-0", "--json"});
    ASSERT_EQ(won.itsExitStatus, 0) << won.itsErr;
    EXPECT_NE(won.itsOut.find("\"white\": \"\xC3\x93lafsson, F\""), std::string::npos) << won.itsOut;
    EXPECT_EQ(won.itsOut.find("Unfinished"), std::string::npos) << won.itsOut;
    auto any = RunCli({"games", "search", pgn});
    EXPECT_NE(any.itsOut.find("Unfinished"), std::string::npos) << any.itsOut;
    EXPECT_NE(any.itsOut.find("\xC3\x93lafsson"), std::string::npos) << any.itsOut;
}

TEST_F(GamesCli, KeepsTheListOfGameFiles) {
    ASSERT_EQ(RunCli({"games", "add", Pgn()}).itsExitStatus, 0);
    // A .GM2 file is accepted without existing, while a .txt file is refused with status 1.
    ASSERT_EQ(RunCli({"games", "add", itsFolder / "old.GM2"}).itsExitStatus, 0);
    EXPECT_EQ(RunCli({"games", "add", itsFolder / "notes.txt"}).itsExitStatus, 1);
    ASSERT_EQ(RunCli({"games", "check", Pgn(), "off"}).itsExitStatus, 0);
    // Unchecking shows as "[ ]". The list keeps the order in which files were added.
    EXPECT_EQ(RunCli({"games", "list"}).itsOut, "[ ] " + Pgn() + "\n[x] " + itsFolder / "old.GM2" + "\n");
    ASSERT_EQ(RunCli({"games", "remove", itsFolder / "old.GM2"}).itsExitStatus, 0);
    EXPECT_EQ(RunCli({"games", "remove", itsFolder / "old.GM2"}).itsExitStatus, 1);
    // After the removal only the PGN entry remains, with its checked flag written as 0.
    EXPECT_EQ(testsupport::ReadWholeFile(itsFolder / "home/GAMES.INI"),
              "[GameFiles]\nPGNFile0=" + Pgn() + "\nPGNFileChecked0=0\n");
    // With no file named, the search takes the checked files of the list: none here.
    auto none = RunCli({"games", "search", "--yes"});
    EXPECT_EQ(none.itsExitStatus, 0) << none.itsErr;
    EXPECT_EQ(none.itsOut, "Games in this List: 0\nStatistics Win-Draw-Loss: 0-0-0\n");
}

// Ten processes each add a different file to the shared GAMES.INI at once. An update that read the
// list before another process wrote its own would drop an entry, and the loop below finds every
// one.
TEST_F(GamesCli, ConcurrentAddsKeepEveryFile) {
    ASSERT_EQ(RunCli({"games", "add", Pgn()}).itsExitStatus, 0);
    constexpr int kProcesses = 10;
    std::vector<int> status(kProcesses, -1);
    std::vector<std::thread> runs;
    for (int i = 0; i < kProcesses; ++i)
        runs.emplace_back([&, i] {
            // Each thread writes only its own element of status, so the threads share no element.
            status[std::size_t(i)] =
                RunCli({"games", "add", itsFolder / ("game" + std::to_string(i) + ".pgn")}).itsExitStatus;
        });
    for (std::thread& run : runs) run.join();
    EXPECT_EQ(status, std::vector<int>(kProcesses, 0));
    std::string listed = RunCli({"games", "list"}).itsOut;
    EXPECT_NE(listed.find("[x] " + Pgn() + "\n"), std::string::npos) << listed;
    for (int i = 0; i < kProcesses; ++i) {
        std::string line = "[x] " + itsFolder / ("game" + std::to_string(i) + ".pgn") + "\n";
        EXPECT_NE(listed.find(line), std::string::npos) << line << listed;
    }
}

// Two indexings of one file at once: the second is refused while the first holds the file, and so
// are a status and a search, which would otherwise read a half-built index as a good one.
TEST_F(GamesCli, ASecondIndexingOfAFileIsRefusedWhileTheFirstRuns) {
    // The ECO file comes from outside the test tree, and without it there is nothing large enough
    // to index.
    if (!FileExists(MARVEK_ECO_PGN)) GTEST_SKIP() << "no " << MARVEK_ECO_PGN;
    std::string eco = testsupport::ReadWholeFile(MARVEK_ECO_PGN);
    std::string big = itsFolder / "big.pgn";
    // Five copies of the ECO file: with 2014 games each, the indexing below must report 5 × 2014 =
    // 10070 games.
    testsupport::WriteWholeFile(big, eco + eco + eco + eco + eco);
    // The lock is watched on this control file, which sits next to the PGN.
    std::string control = itsFolder / "big.2PC";

    // Starts the indexing without waiting, so this test can watch it while it runs.
    TRunningProgram first(MARVEK_CLI_PATH, {"games", "index", big});
    // Catch the first one while it holds its lock and keep it there: a stopped process keeps its
    // locks, so what follows does not depend on how fast either program runs.
    while (!HoldsLock(first.Pid(), control)) {
        // If the indexing finishes before it is seen holding the lock, the test fails and shows
        // its stderr.
        ASSERT_TRUE(first.Running()) << "the first indexing ended without being seen holding " << control
                                     << ": " << first.Wait().itsErr;
        ::usleep(1000);
    }
    ASSERT_EQ(::kill(first.Pid(), SIGSTOP), 0);
    // Checked again after the stop, so the three runs below surely meet a held lock.
    ASSERT_TRUE(HoldsLock(first.Pid(), control));

    const std::string busy = big + " is being indexed or searched by another program.";
    auto second = RunCli({"games", "index", big});
    auto status = RunCli({"games", "status", big});
    auto search = RunCli({"--yes", "games", "search", big, "--eco", "B90"});
    ::kill(first.Pid(), SIGCONT);
    auto done = first.Wait();

    EXPECT_EQ(second.itsExitStatus, 1);
    EXPECT_TRUE(Contains(second.itsErr, busy)) << second.itsErr;
    EXPECT_EQ(second.itsOut, "");
    EXPECT_EQ(status.itsExitStatus, 1);
    EXPECT_TRUE(Contains(status.itsErr, busy)) << status.itsErr;
    EXPECT_EQ(search.itsExitStatus, 1);
    EXPECT_TRUE(Contains(search.itsErr, busy)) << search.itsErr;
    // The refused search still prints its empty summary on stdout.
    EXPECT_TRUE(Contains(search.itsOut, "Games in this List: 0\n")) << search.itsOut;

    ASSERT_EQ(done.itsExitStatus, 0) << done.itsErr;
    EXPECT_EQ(done.itsOut.substr(0, 22), "10070 games converted ");
    status = RunCli({"games", "status", big});
    EXPECT_EQ(status.itsExitStatus, 0) << status.itsErr;
    EXPECT_TRUE(Contains(status.itsOut, "indexed: yes\ngames: 10070\n")) << status.itsOut;
    search = RunCli({"games", "search", big, "--eco", "B90"});
    EXPECT_EQ(search.itsExitStatus, 0) << search.itsErr;
    // Each copy of the ECO file holds 4 B90 games, as the damaged-index test finds, so the five
    // copies give 20.
    EXPECT_TRUE(Contains(search.itsOut, "Games in this List: 20\n")) << search.itsOut;
    // The game index is an ISAM database under the .GMD and .GMX extensions, so db verify can
    // check what the resumed indexing left.
    auto verify = RunCli({"db", "verify", itsFolder / "big", "--data-ext", "GMD", "--index-ext", "GMX"});
    EXPECT_EQ(verify.itsExitStatus, 0) << verify.itsOut;
}

// A damaged index is reported with status 1 and rebuilt only when the user says so; db verify
// finds each fault, also an emptied key whose tree is sound by itself.
TEST_F(GamesCli, ADamagedIndexIsReportedAndRebuiltOnYes) {
    if (!FileExists(MARVEK_ECO_PGN)) GTEST_SKIP() << "no " << MARVEK_ECO_PGN;
    std::string pgn = itsFolder / "eco.pgn";
    testsupport::WriteWholeFile(pgn, testsupport::ReadWholeFile(MARVEK_ECO_PGN));
    std::string gmd = itsFolder / "eco.GMD";
    std::string gmx = itsFolder / "eco.GMX";
    // Each case damages the index in one way and names the fault line that db verify must print
    // for it.
    struct TCase {
        const char* itsName;
        std::function<void()> itsDamage;
        std::string itsVerifyFault;
    } const cases[] = {
        // The White key's header as an emptied index leaves it: no root, no pages, no entries.
        {"zeroed count",
         [&] {
             // Fills the White key's header fields as an emptied index would leave them. Each tree
             // stays sound on its own, and only the comparison of entry counts finds the fault.
             testsupport::PatchFile(gmx, 0, std::string("\xff\xff\xff\xff", 4) + std::string(8, '\0'));
             testsupport::PatchFile(gmx, 16, std::string(4, '\0'));
             testsupport::PatchFile(gmx, 22, std::string(4, '\0'));
         },
         "fault: key 1: holds 0 entries, but the other key indexes 2014"},
        {"truncated .GMX", [&] { std::filesystem::resize_file(gmx, testsupport::FileSizeOf(gmx) / 2); },
         "fault: index file: "},
        {"truncated .GMD", [&] { std::filesystem::resize_file(gmd, 10); },
         "fault: data file: holds 10 bytes, fewer than the 21 of its header"},
    };
    const std::string damaged = "The index of " + pgn + " is damaged (";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsName);
        // Reindexed at the start of each case, so every case damages a fresh index rather than the
        // one the previous case rebuilt.
        ASSERT_EQ(RunCli({"games", "index", pgn}).itsExitStatus, 0);
        c.itsDamage();

        // A damaged index makes status exit 1, print "indexed: damaged" and omit the games count.
        auto status = RunCli({"games", "status", pgn});
        EXPECT_EQ(status.itsExitStatus, 1);
        EXPECT_TRUE(Contains(status.itsErr, damaged)) << status.itsErr;
        EXPECT_TRUE(Contains(status.itsOut, "indexed: damaged\n")) << status.itsOut;
        EXPECT_FALSE(Contains(status.itsOut, "games:")) << status.itsOut;
        // Without a terminal to ask, the question gets No: reported, not rebuilt.
        auto search = RunCli({"games", "search", pgn, "--eco", "B90"});
        EXPECT_EQ(search.itsExitStatus, 1);
        EXPECT_TRUE(Contains(search.itsErr, damaged)) << search.itsErr;
        EXPECT_TRUE(Contains(search.itsErr, "Rebuild it now? [y/n] no")) << search.itsErr;
        EXPECT_TRUE(Contains(search.itsOut, "Games in this List: 0\n")) << search.itsOut;
        // The index files share the base name eco, so db verify is pointed at the same database
        // the search just refused.
        auto verify = RunCli({"db", "verify", itsFolder / "eco", "--data-ext", "GMD", "--index-ext", "GMX"});
        EXPECT_EQ(verify.itsExitStatus, 1);
        EXPECT_TRUE(Contains(verify.itsOut, c.itsVerifyFault)) << verify.itsOut;

        // --yes accepts the rebuild, and the search then finds the file's 4 B90 games.
        search = RunCli({"games", "search", pgn, "--eco", "B90", "--yes"});
        EXPECT_EQ(search.itsExitStatus, 0) << search.itsErr;
        EXPECT_TRUE(Contains(search.itsOut, "Games in this List: 4\n")) << search.itsOut;
        status = RunCli({"games", "status", pgn});
        EXPECT_EQ(status.itsExitStatus, 0) << status.itsErr;
        EXPECT_TRUE(Contains(status.itsOut, "indexed: yes\ngames: 2014\n")) << status.itsOut;
    }
    // The status command offers the rebuild too.
    std::filesystem::resize_file(gmd, 10);
    // The data file is cut again after the last case's rebuild, so this status finds damage and
    // --yes makes it rebuild the index.
    auto status = RunCli({"games", "status", pgn, "--yes"});
    EXPECT_EQ(status.itsExitStatus, 0) << status.itsErr;
    EXPECT_TRUE(Contains(status.itsOut, "indexed: yes\ngames: 2014\n")) << status.itsOut;
}

} // namespace
} // namespace marvek::test
