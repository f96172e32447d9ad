// marvek-cli engine analyse with real engines.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/RunProcess.h"

namespace marvek {
namespace {

using testsupport::RunCli;

TEST(EngineCli, AnalysesWithUciAndWinboardEngines) {
    auto r = RunCli({"engine", "analyse", "--uci", "/usr/games/stockfish", "6k1/5ppp/8/8/8/8/8/R5K1 w - -",
                     "--seconds", "0.5", "--json"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_NE(r.itsOut.find("\"bestMove\":\"Ra8+\""), std::string::npos) << r.itsOut;
    EXPECT_NE(r.itsOut.find("\"score\":9999"), std::string::npos) << r.itsOut;

    // Fairymax prints its first line only after a ply or two: on a busy machine half a second is
    // not always enough.
    r = RunCli({"engine", "analyse", "--winboard", "/usr/games/fairymax", "startpos", "--seconds", "2"});
    EXPECT_EQ(r.itsExitStatus, 0) << r.itsErr;
    EXPECT_NE(r.itsOut.find("Line: 1."), std::string::npos) << r.itsOut;
    EXPECT_NE(r.itsOut.find("Depth: "), std::string::npos) << r.itsOut;
}

// The engines the distribution ships, with the factory start-up commands: each finds a mate in
// one and analyses a middlegame position (Phalanx answers from its opening book there: its book
// move is its line). Engines that refuse a start-up command get it left out.
TEST(EngineCli, EveryEngineOnTheShelfAnalyses) {
    struct TCase {
        const char* itsProtocol;
        const char* itsPath;
        bool itsMiddlegame;
    };
    const TCase cases[] = {
        {"--uci", "/usr/games/toga2", true},        {"--uci", "/usr/games/gnuchessu", true},
        {"--winboard", "/usr/games/sjeng", true},   {"--winboard", "/usr/games/hoichess", true},
        {"--winboard", "/usr/games/phalanx", true}, {"--winboard", "/usr/games/fairymax", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.itsPath);
        if (::access(c.itsPath, X_OK) != 0) continue;
        auto mate = RunCli({"engine", "analyse", c.itsProtocol, c.itsPath, "6k1/5ppp/8/8/8/8/8/R5K1 w - -",
                            "--seconds", "2", "--json"});
        EXPECT_EQ(mate.itsExitStatus, 0) << mate.itsErr;
        EXPECT_NE(mate.itsOut.find("\"bestMove\":\"Ra8+\""), std::string::npos) << mate.itsOut << mate.itsErr;
        EXPECT_NE(mate.itsOut.find("\"score\":9999"), std::string::npos) << mate.itsOut;
        if (!c.itsMiddlegame) continue;
        auto middle =
            RunCli({"engine", "analyse", c.itsProtocol, c.itsPath,
                    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq -", "--seconds", "3"});
        EXPECT_EQ(middle.itsExitStatus, 0) << middle.itsErr;
        EXPECT_NE(middle.itsOut.find("Line: 1."), std::string::npos) << middle.itsOut << middle.itsErr;
    }
}

TEST(EngineCli, FailsWhenTheEngineCannotStartOrNeverAnswers) {
    auto r = RunCli({"engine", "analyse", "--uci", "/no/such/engine", "startpos"});
    EXPECT_EQ(r.itsExitStatus, 1);
    EXPECT_NE(r.itsErr.find("Could not find the engine in /no/such/. (No such file or directory)"),
              std::string::npos)
        << r.itsErr;

    r = RunCli({"engine", "analyse", "--winboard", "/bin/cat", "startpos", "--seconds", "0.3"});
    EXPECT_EQ(r.itsExitStatus, 1) << r.itsOut;
    EXPECT_NE(r.itsErr.find("The engine gave no analysis of the position."), std::string::npos) << r.itsErr;

    // A program that does not speak UCI is told as one.
    r = RunCli({"engine", "analyse", "--uci", "/bin/cat", "startpos", "--seconds", "0.3"});
    EXPECT_EQ(r.itsExitStatus, 1) << r.itsOut;
    EXPECT_NE(r.itsErr.find("The engine did not answer the UCI greeting within 2 s"), std::string::npos)
        << r.itsErr;

    r = RunCli({"engine", "analyse", "startpos"});
    EXPECT_EQ(r.itsExitStatus, 2);
}

} // namespace
} // namespace marvek
