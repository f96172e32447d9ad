// "book import" of the command-line tool, run as a real process.

#include "tests/support/FileHelpers.h"
#include "tests/support/RunProcess.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace marvek::test {
namespace {

using testsupport::RunCli;
using testsupport::TScopedEnvironment;
using testsupport::TScratchFolder;
using testsupport::WriteWholeFile;

class PgnCli : public ::testing::Test {
protected:
    void SetUp() override {
        // The book is created before every test, and ASSERT_EQ stops the test if that fails. The
        // PGN written next holds three games: a finished Anand-Short game 1. e4 e5 2. Nf3, an
        // unfinished Short-Anand game 1. d4 d5, and a Tal game that starts from a FEN with only
        // the two kings, Black to move.
        ASSERT_EQ(RunCli({"book", "create", Book()}).itsExitStatus, 0);
        WriteWholeFile(Pgn(),
                       "[White \"Anand\"]\n[Black \"Short\"]\n[Result \"1-0\"]\n\n1. e4 e5 2. Nf3 1-0\n\n"
                       "[White \"Short\"]\n[Black \"Anand\"]\n\n1. d4 d5 *\n\n"
                       "[White \"Tal\"]\n[FEN \"8/8/8/8/8/4k3/8/4K3 b - - 0 1\"]\n\n1... Kd3 *\n");
    }
    std::string Book() const { return itsFolder / "Book"; }
    std::string Pgn() const { return itsFolder / "games.pgn"; }
    // An empty line asks for the starting position. Callers search the returned JSON text with
    // find, so each check depends only on a substring and not on the order of the other fields.
    std::string Show(const std::string& line) {
        return RunCli({"book", "show", Book(), "--line", line, "--json"}).itsOut;
    }

    TScratchFolder itsFolder;
    // The tool saves the advanced sequential number; it goes to this test's own settings.
    TScopedEnvironment itsConfig{"XDG_CONFIG_HOME", itsFolder / "config"};
};

// Without options the import takes the tool's saved settings. These give e4 neither green nor red,
// and no informant rate at the end of the Anand-Short line.
TEST_F(PgnCli, ImportsWithTheSettingsOptions) {
    auto r = RunCli({"book", "import", Book(), Pgn()});
    ASSERT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "3 games were imported from " + Pgn() + " into " + Book() + ".\n");
    EXPECT_EQ(r.itsErr, "") << "no progress line when stderr is not a terminal";
    std::string start = Show("");
    EXPECT_NE(start.find("{\"green\":false,\"move\":\"e4\",\"red\":false,\"symbol\":\"\","),
              std::string::npos)
        << start;
    EXPECT_NE(start.find("\"yellow\":true}"), std::string::npos) << start;
    std::string end = Show("e4 e5 Nf3");
    EXPECT_NE(end.find("\"informantRate\":0"), std::string::npos) << end;
    // The header comment is built from the White and Black tags, so the first game's comment
    // contains "Anand-Short".
    EXPECT_NE(end.find("Anand-Short"), std::string::npos) << end;
    r = RunCli({"book", "names", Book()});
    // Only the game set up from a FEN is listed by names. Its entry carries the position's first
    // four FEN fields, without the move counters "0 1".
    EXPECT_EQ(r.itsOut, "Puzzle-001\t8/8/8/8/8/4k3/8/4K3 b - -\n");
    EXPECT_EQ(RunCli({"book", "verify", Book()}).itsExitStatus, 0);
}

// "-" reads the games from standard input.
TEST_F(PgnCli, ImportsFromStandardInput) {
    // The command goes through /bin/sh so that standard input can be redirected from the PGN file.
    // In the script, $0, $1 and $2 are the tool, the book and the PGN, in that order.
    auto r = testsupport::RunProgram("/bin/sh", {"-c", std::string("\"$0\" book import \"$1\" - < \"$2\""),
                                                 MARVEK_CLI_PATH, Book(), Pgn()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "3 games were imported from standard input into " + Book() + ".\n");
    EXPECT_NE(Show("e4 e5").find("Nf3"), std::string::npos);
}

// Two imports from standard input at once, into two books from one program folder: each reads
// its own games only, every one of them (eco.pgn four times over, 2014 games each), and leaves no
// work file behind. The second starts once
// the first has its games in a work file, so that the two import side by side.
TEST_F(PgnCli, TwoImportsFromStandardInputAtOnceEachImportEveryGame) {
    // MARVEK_HOME is the program folder where the import's CLIPBRD work files appear. The script
    // below polls that folder for them.
    TScopedEnvironment home("MARVEK_HOME", itsFolder / "home");
    std::filesystem::create_directory(itsFolder / "home");
    // The first is long enough to be still importing when the second writes its games.
    const std::string eco = itsFolder / "eco4.pgn";
    const std::string ecoGames = testsupport::ReadWholeFile(MARVEK_ECO_PGN);
    // Four copies of the eco file give 4 × 2014 = 8056 games, which is the count the first import
    // must report.
    WriteWholeFile(eco, ecoGames + ecoGames + ecoGames + ecoGames);
    const std::string generated = itsFolder / "generated.pgn";
    {
        const char* const first[] = {"e4 e5", "d4 d5", "c4 e5", "Nf3 d5", "e4 c5", "d4 Nf6", "g3 g6"};
        const char* const second[] = {"Nc3 Nc6", "Bc4 Bc5", "h3 h6", "a3 a6", "b3 b6"};
        std::string text;
        // Because 7 and 5 are coprime, the move pairs repeat every 35 games. Some pairs, such as
        // 1. e4 c5 followed by 2. Bc4 Bc5, have a black reply that the e7 pawn blocks.
        for (int i = 0; i < 3000; ++i)
            text += "[Event \"Generated " + std::to_string(i) + "\"]\n[White \"Player " +
                    std::to_string(i % 97) + "\"]\n\n1. " + first[i % 7] + " 2. " + second[i % 5] + " *\n\n";
        WriteWholeFile(generated, text);
    }
    const std::string book2 = itsFolder / "Book2";
    ASSERT_EQ(RunCli({"book", "create", book2}).itsExitStatus, 0);

    // The arguments are $0 the tool, $1 the home folder, $2 and $3 the first book and its PGN, and
    // $4 and $5 the second. The loop waits at most 3000 × 0.01 s for a CLIPBRD file before it
    // starts the second import, and the script echoes each exit status.
    const std::string script = R"sh(cli=$0 home=$1
"$cli" book import "$2" - < "$3" > "$home/first.out" 2>&1 & first=$!
n=0
while [ -z "$(ls "$home" | grep '^CLIPBRD')" ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done
"$cli" book import "$4" - < "$5" > "$home/second.out" 2>&1 & second=$!
wait $first; echo "first $?"
wait $second; echo "second $?"
)sh";
    auto r = testsupport::RunProgram(
        "/bin/sh", {"-c", script, MARVEK_CLI_PATH, itsFolder / "home", Book(), eco, book2, generated});
    EXPECT_EQ(r.itsOut, "first 0\nsecond 0\n") << r.itsErr;
    EXPECT_EQ(testsupport::ReadWholeFile(itsFolder / "home/first.out"),
              "8056 games were imported from standard input into " + Book() + ".\n");
    // Some of the generated games have a second move that cannot be played; the end says so.
    EXPECT_EQ(testsupport::ReadWholeFile(itsFolder / "home/second.out")
                  .rfind("3000 games were imported from standard input into " + book2 + ".\n", 0),
              0u);
    // Neither import may leave a CLIPBRD file behind in the shared program folder.
    for (const auto& entry : std::filesystem::directory_iterator(itsFolder / "home"))
        EXPECT_FALSE(entry.path().filename().string().starts_with("CLIPBRD")) << entry.path();
    EXPECT_EQ(RunCli({"book", "verify", Book()}).itsExitStatus, 0);
    EXPECT_EQ(RunCli({"book", "verify", book2}).itsExitStatus, 0);
}

TEST_F(PgnCli, OptionsOverrideTheSettings) {
    // "--white short" matches the White tag "Short", so only the d4 d5 game passes. "--plies 1"
    // keeps only its first move, which is why Show("d4") has no candidates.
    auto r = RunCli({"book", "import", Book(), Pgn(), "--plies", "1", "--no-header-comment", "--mark",
                     "green,red", "--white", "short", "--naming", "white", "--write-line"});
    ASSERT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "1 games were imported from " + Pgn() + " into " + Book() + ".\n");
    std::string start = Show("");
    EXPECT_NE(start.find("{\"green\":true,\"move\":\"d4\",\"red\":true,\"symbol\":\"\","), std::string::npos)
        << start;
    EXPECT_EQ(start.find("\"e4\""), std::string::npos) << "Anand's white game is filtered out";
    EXPECT_NE(Show("d4").find("\"candidates\":[]"), std::string::npos) << "one ply only";
    EXPECT_EQ(Show("d4").find("Short-"), std::string::npos) << "no header comment";
    // With --write-line the import writes a ".2B1" file next to the book, and this test pins its
    // size at 4 bytes.
    EXPECT_EQ(testsupport::FileSizeOf(Book() + ".2B1"), 4);
}

// A disk without room for the import's writing pass: the import stops before it writes, says so,
// and the book keeps the games it had and opens as before.
TEST_F(PgnCli, AFullDiskStopsTheImportAndKeepsTheBook) {
    ASSERT_EQ(RunCli({"book", "import", Book(), Pgn()}).itsExitStatus, 0);
    std::string before = RunCli({"book", "stats", Book(), "--json"}).itsOut;
    {
        // The variable tells the tool that the scratch folder has 100000 bytes free, which is too
        // little for the eco file. It is set only inside this block.
        TScopedEnvironment space{"MARVEK_TEST_FREE_SPACE", itsFolder.Path() + "=100000"};
        auto r = RunCli({"book", "import", Book(), MARVEK_ECO_PGN});
        EXPECT_EQ(r.itsExitStatus, 1) << r.itsErr;
        EXPECT_EQ(r.itsOut,
                  std::string("0 games were imported from ") + MARVEK_ECO_PGN + " into " + Book() + ".\n");
        EXPECT_EQ(r.itsErr, "Not enough disk space.\n");
    }
    auto r = RunCli({"book", "verify", Book()});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsOut << r.itsErr;
    EXPECT_NE(r.itsOut.find("sound"), std::string::npos) << r.itsOut;
    // The stats JSON after the refused import must be identical to the JSON before it.
    EXPECT_EQ(RunCli({"book", "stats", Book(), "--json"}).itsOut, before);
    EXPECT_NE(Show("e4 e5").find("Nf3"), std::string::npos);
}

// Missing books or files give exit status 1, and bad option values or combinations give 2. Each
// case only checks for a distinctive piece of the error text.
TEST_F(PgnCli, Errors) {
    struct Case {
        std::vector<std::string> itsArgs;
        int itsStatus;
        std::string itsError;
    };
    const Case cases[] = {
        {{"book", "import", itsFolder / "Nothing", Pgn()}, 1, "no book at"},
        {{"book", "import", Book(), itsFolder / "missing.pgn"}, 1, "no PGN file at"},
        {{"book", "import", Book(), itsFolder.Path()}, 1, "no PGN file at"},
        {{"book", "import", Book(), Pgn(), "--mark", "blue"}, 2, "--mark"},
        {{"book", "import", Book(), Pgn(), "--naming", "odd"}, 2, "--naming"},
        {{"book", "import", Book(), Pgn(), "--white", "A", "--black", "B"}, 2, "excludes"},
        {{"book", "import", Book(), Pgn(), "--plies", "-1"}, 2, "plies"},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.itsArgs);
        // The last argument is printed so that a failure shows which case it was.
        EXPECT_EQ(r.itsExitStatus, c.itsStatus) << c.itsArgs.back() << r.itsErr;
        EXPECT_NE(r.itsErr.find(c.itsError), std::string::npos) << r.itsErr;
    }
}

TEST_F(PgnCli, AFileWithoutAGameSaysSo) {
    std::string noise;
    // The noise is 5000 bytes made by arithmetic, followed by a bracket line that is never closed.
    for (int i = 0; i < 5000; ++i) noise += char((i * 7919 + i / 13) & 0xFF);
    noise += "\n[\xff\xfe\n";
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"random bytes", noise},
        {"text", "Shopping list\n[x] milk\n"},
    };
    for (const auto& [what, text] : files) {
        // Every case overwrites the same path, so the expected message always names that one path.
        std::string path = itsFolder / "nothing.pgn";
        WriteWholeFile(path, text);
        auto r = RunCli({"book", "import", Book(), path});
        EXPECT_EQ(r.itsExitStatus, 1) << what;
        EXPECT_EQ(r.itsErr, "no game was found in " + path + "\n") << what;
        // When no game is found, no summary line is printed on standard output.
        EXPECT_EQ(r.itsOut, "") << what;
    }
    // Games the player filter passes over were found all the same.
    auto r = RunCli({"book", "import", Book(), Pgn(), "--white", "Nobody"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_EQ(r.itsOut, "0 games were imported from " + Pgn() + " into " + Book() + ".\n");
}

} // namespace
} // namespace marvek::test
