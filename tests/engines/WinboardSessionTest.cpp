// The Winboard session fed with recorded engine output: positions, thinking, status and version lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engines/WinboardSession.h"

namespace marvek {
namespace {

const std::string kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

class WinboardSessionTest : public ::testing::Test {
protected:
    WinboardSessionTest()
        : itsSession(TEngineOptions{}, [this](const std::string& line) { itsSent.push_back(line); }) {}
    void Feed(const std::string& line) { itsSession.HandleLine(line, 0); }

    std::vector<std::string> itsSent;
    TWinboardSession itsSession;
};

TEST_F(WinboardSessionTest, StartNegotiatesFeaturesThenAnalysesWithStatusRequestsEachSecond) {
    TEngineOptions options;
    options.itsStartupCommands = {"xboard", "", "new"};
    TWinboardSession session(options, [this](const std::string& line) { itsSent.push_back(line); });
    session.Started(1000);
    EXPECT_EQ(itsSent, (std::vector<std::string>{"xboard", "protover 2", "new"}));
    // The engine says what it can; each feature is answered, and analysis starts at "done=1".
    EXPECT_FALSE(session.HandshakeStep(1100));
    session.HandleLine("feature myname=\"Fishy 2\" setboard=1 usermove=1 ping=1 done=0", 1100);
    EXPECT_EQ(itsSent, (std::vector<std::string>{"xboard", "protover 2", "new", "accepted myname",
                                                 "accepted setboard", "rejected usermove", "accepted ping"}));
    EXPECT_FALSE(session.HandshakeStep(5000)); // done=0: the engine needs longer
    session.HandleLine("feature done=1", 5000);
    itsSent.clear();
    EXPECT_TRUE(session.HandshakeStep(5000));
    EXPECT_EQ(itsSent, (std::vector<std::string>{"post", "analyze"}));
    EXPECT_TRUE(session.AcceptsSetboard());
    EXPECT_EQ(session.Display().itsProgramName, "Fishy 2");
    session.Tick(6000);
    EXPECT_EQ(itsSent.size(), 2u);
    session.Tick(6001);
    EXPECT_EQ(itsSent.back(), ".");
    // An engine that does not know "." is not sent it again.
    session.HandleLine("Error (unknown command): .", 6001);
    EXPECT_FALSE(session.SendsStatusRequests());
    session.Tick(9000);
    EXPECT_EQ(itsSent.back(), ".");
    EXPECT_EQ(itsSent.size(), 3u);

    // An engine of the first version never answers "protover 2": it is given two seconds.
    TWinboardSession old(options, [](const std::string&) {});
    old.Started(0);
    EXPECT_FALSE(old.HandshakeStep(2000));
    EXPECT_TRUE(old.HandshakeStep(2001));
    EXPECT_TRUE(session.StartArguments().empty());
    options.itsTablebaseFolder = "/tb";
    EXPECT_EQ(TWinboardSession(options, nullptr).StartArguments(), std::vector<std::string>{"tbpath=/tb"});
    // A folder with spaces is still one argument.
    EXPECT_EQ(TWinboardSession::StartArguments("/home/me/Nalimov tables/3 men"),
              std::vector<std::string>{"tbpath=/home/me/Nalimov tables/3 men"});
}

// A start-up command the engine refuses is left out from the next start on, and an engine that
// ended at it is asked to be started again.
TEST_F(WinboardSessionTest, RefusedStartupCommandsAreLeftOut) {
    TEngineOptions options;
    options.itsStartupCommands = {"xboard", "new", "noise 25000", "log off"};
    TWinboardSession session(options, [this](const std::string& line) { itsSent.push_back(line); });
    session.Started(0);
    session.HandleLine("Error (unknown command): noise", 10);
    session.HandleLine("Invalid move: log off", 10);
    session.HandleLine("Error (unknown command): hello", 10); // not ours: no refusal
    EXPECT_TRUE(session.TakeRestartWithoutRefused());
    EXPECT_FALSE(session.TakeRestartWithoutRefused());
    EXPECT_EQ(session.StartNote(), "left out: noise log");
    itsSent.clear();
    session.Clear();
    session.Started(100);
    EXPECT_EQ(itsSent, (std::vector<std::string>{"xboard", "protover 2", "new"}));
}

TEST_F(WinboardSessionTest, EditModeForBlackToMoveAndSetboardOnceTheEngineAcceptsIt) {
    itsSession.SetEnginePosition(kAfterE4, 1, false, 0);
    const std::vector<std::string> expected = {
        "exit", "new", "force", "a2a3", "edit", "#",                        //
        "Ra1",  "Nb1", "Bc1",   "Qd1",  "Ke1",  "Bf1", "Ng1", "Rh1",        //
        "Pa2",  "Pb2", "Pc2",   "Pd2",  "Pf2",  "Pg2", "Ph2", "Pe4",        //
        "c",    "Pa7", "Pb7",   "Pc7",  "Pd7",  "Pe7", "Pf7", "Pg7", "Ph7", //
        "Ra8",  "Nb8", "Bc8",   "Qd8",  "Ke8",  "Bf8", "Ng8", "Rh8", ".",   "analyze"};
    EXPECT_EQ(itsSent, expected);

    // An engine without edit mode gets the position again by setboard.
    itsSent.clear();
    Feed("Error (unknown command): edit");
    EXPECT_EQ(itsSent, std::vector<std::string>{"setboard " + kAfterE4 + " 0 1"});

    TWinboardSession crafty(TEngineOptions{}, [this](const std::string& line) { itsSent.push_back(line); });
    itsSent.clear();
    crafty.HandleLine("Crafty v19.3 (1 cpus)", 0);
    EXPECT_TRUE(crafty.AcceptsSetboard());
    EXPECT_EQ(crafty.Display().itsVersion, "19.3 ");
    crafty.SetEnginePosition(kStart, 0, false, 0);
    EXPECT_EQ(itsSent, std::vector<std::string>{"setboard " + kStart + " 0 1"});
}

TEST_F(WinboardSessionTest, ThinkingLinesInEitherFormAndMoveNotation) {
    struct TCase {
        std::string itsFen;
        std::string itsLine;
        std::string itsDisplay, itsCaption;
        int32_t itsScore;
    };
    const std::vector<TCase> cases = {
        // Leading spaces and coordinates, as many engines write them.
        {kStart, " 4     15        3      21499 d2d4 d7d5 b1c3", "1.d4 d5 2.Nc3", "+15", 15},
        // A tab and SAN with move numbers.
        {kStart, "\t5 -40 12 9000 1. e4 e5 2. Nf3", "1.e4 e5 2.Nf3", "-40", -40},
        // Black to move: the engine scores for Black, we keep White's side.
        {kAfterE4, " 6 50 10 1000 e7e5 g1f3", "1...e5 2.Nf3", "-50", -50},
        {kStart, " 9 100006 50 5000 e2e4", "1.e4", "Mate in 6", 9999},
        {kStart, " 9 32765 50 5000 e2e4", "1.e4", "Mate in 1", 9999},
        {kAfterE4, " 9 32765 50 5000 e7e5", "1...e5", "Mate in 1", -9999},
        {kStart, " 3 10 0 5 e7e5", "...waiting", "+10", 10},
        // Phalanx in its opening book: the book's moves, the first of them the one it plays.
        {kAfterE4, "  0      0     0        0  (c7-c5  e7-e5  , book1)", "1...c5", "", kNoScoreYet},
    };
    for (const TCase& c : cases) {
        TWinboardSession session(TEngineOptions{}, [](const std::string&) {});
        session.SetEnginePosition(c.itsFen, c.itsFen == kStart ? 0 : 1, false, 0);
        session.HandleLine(c.itsLine, 0);
        EXPECT_EQ(session.Display().itsLine, c.itsDisplay) << c.itsLine;
        EXPECT_EQ(session.Display().itsCaption, c.itsCaption) << c.itsLine;
        EXPECT_EQ(session.EngineScore(), c.itsScore) << c.itsLine;
    }
    EXPECT_EQ(WinboardMateDistance(-32766), 1);
    EXPECT_EQ(WinboardMateDistance(-100004), 4);
    EXPECT_EQ(WinboardMateDistance(32000), 0);
    EXPECT_EQ(WinboardMateDistance(999996), 2); // sjeng: a million less the plies
    EXPECT_EQ(WinboardMateDistance(29999), 1);  // phalanx: 30000 less the plies
    EXPECT_EQ(WinboardMateDistance(-99997), 2); // 100000 less the plies
    EXPECT_EQ(WinboardMateDistance(5000000000), 0);
}

// An engine that knows "ping": each position is sent after one, and thinking that comes before
// its "pong" (about the position before) is not shown.
TEST_F(WinboardSessionTest, ThinkingBeforeThePongOfANewPositionIsDropped) {
    Feed("feature setboard=1 ping=1 done=1");
    itsSent.clear();
    itsSession.SetEnginePosition(kStart, 0, false, 0);
    EXPECT_EQ(itsSent, (std::vector<std::string>{"ping 1", "setboard " + kStart + " 0 1"}));
    Feed("pong 1");
    Feed(" 5 20 100 5000 e2e4 e7e5");
    EXPECT_EQ(itsSession.Display().itsLine, "1.e4 e5");
    itsSent.clear();
    itsSession.SetEnginePosition(kAfterE4, 1, false, 0);
    EXPECT_EQ(itsSent, (std::vector<std::string>{"ping 2", "setboard " + kAfterE4 + " 0 1"}));
    Feed(" 6 25 200 9000 d2d4 d7d5");
    Feed("pong 1");
    Feed(" 7 30 300 12000 g1f3");
    EXPECT_EQ(itsSession.Display().itsLine, "");
    Feed("pong 2");
    Feed(" 3 -15 10 300 e7e5");
    EXPECT_EQ(itsSession.Display().itsLine, "1...e5");
}

TEST_F(WinboardSessionTest, StatusVersionAndOtherLines) {
    itsSession.SetEnginePosition(kStart, 0, false, 0);
    Feed("stat01: 1234 567890 12 5 30");
    EXPECT_EQ(itsSession.Display().itsSeconds, "12");
    EXPECT_EQ(itsSession.Display().itsNodes, "567,890");
    EXPECT_EQ(itsSession.Display().itsDepth, "12");
    EXPECT_EQ(itsSession.Display().itsNodesPerSecond, "47,324");
    EXPECT_EQ(itsSession.EngineNodeCount(), 567890);

    Feed("version Fishy 2.5, Copyright (C) Someone");
    EXPECT_EQ(itsSession.Display().itsProgramName, "Fishy");
    EXPECT_EQ(itsSession.Display().itsVersion, "2.5");
    EXPECT_EQ(itsSession.EngineNickname(), "[Fishy]");
    EXPECT_EQ(itsSession.Display().itsAuthor, "Copyright (C) Someone");

    Feed("Error (unknown command): noise");
    EXPECT_EQ(itsSession.Display().itsIterations, "Error (unknown command): noise");
    Feed("move e2e4");
    EXPECT_EQ(itsSession.Display().itsIterations, "Error (unknown command): noise");
}

} // namespace
} // namespace marvek
