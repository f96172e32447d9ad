// Real engines on real pipes: stockfish (UCI), fairymax and polyglot over stockfish (Winboard),
// and programs that are no engines at all.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "src/engines/EngineRunner.h"
#include "src/engines/UciSession.h"
#include "src/engines/WinboardSession.h"
#include "src/platform/Clock.h"
#include "tests/support/RecordingUserInterface.h"
#include "tests/support/ScratchFolder.h"

namespace marvek {
namespace {

const std::string kStockfish = "/usr/games/stockfish";
const std::string kFairymax = "/usr/games/fairymax";
const std::string kPolyglot = "/usr/games/polyglot";
const std::string kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string kMateInOne = "6k1/5ppp/8/8/8/8/8/R5K1 w - -";

bool Gone(pid_t pid) {
    return ::kill(pid, 0) != 0;
}

void PollFor(TEngineRunner& runner, int milliseconds) {
    const int64_t end = TickCount() + milliseconds;
    while (runner.IsEngineRunning() && TickCount() < end) {
        Wait(50);
        runner.Poll();
    }
}

// Polls at least `milliseconds`, then on until `done` holds: a loaded machine slows the engine,
// not the answer it must reach. Gives up after 20 s so a real fault still fails.
template <typename TDone>
void PollUntil(TEngineRunner& runner, int milliseconds, TDone done) {
    PollFor(runner, milliseconds);
    const int64_t end = TickCount() + 20000;
    while (runner.IsEngineRunning() && !done() && TickCount() < end) {
        Wait(50);
        runner.Poll();
    }
}

TEngineOptions UciOptions() {
    TEngineOptions options;
    options.itsStartupCommands = {"uci"};
    return options;
}

TEngineOptions WinboardOptions() {
    TEngineOptions options;
    options.itsStartupCommands = {"xboard", "new", "noise 25000", "log off"};
    return options;
}

// Start position, then a mate in one found and shown, then stop; nothing is left running.
void AnalyseStartAndMate(TEngineRunner& runner, TEngineSession& session, int milliseconds) {
    runner.SetEnginePosition(kStart, 0);
    PollUntil(runner, milliseconds, [&] { return !session.EngineBestMove().empty(); });
    ASSERT_TRUE(runner.IsEngineRunning());
    EXPECT_FALSE(session.EngineBestMove().empty());
    EXPECT_LT(std::abs(session.EngineScore()), 300) << session.Display().itsCaption;

    runner.SetEnginePosition(kMateInOne, 0); // a new position while analysing
    PollUntil(runner, milliseconds, [&] { return session.EngineScore() == 9999; });
    EXPECT_EQ(session.EngineBestMove(), "Ra8+") << session.Display().itsLine;
    EXPECT_EQ(session.EngineScore(), 9999);
    EXPECT_EQ(session.Display().itsCaption.rfind("Mate in 1", 0), 0u) << session.Display().itsCaption;

    const pid_t pid = runner.Pid();
    runner.StopEngine();
    EXPECT_FALSE(runner.IsEngineRunning());
    EXPECT_TRUE(Gone(pid));
    runner.StopEngine(); // twice does nothing
}

TEST(RealEngine, StockfishOverUci) {
    testsupport::TRecordingUserInterface ui;
    TUciSession session(UciOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kUci);
    ASSERT_TRUE(runner.StartEngine(kStockfish));
    EXPECT_TRUE(session.UciOkSeen());
    EXPECT_TRUE(session.ReadyOkSeen());
    EXPECT_EQ(session.Display().itsProgramName.rfind("Stockfish", 0), 0u);
    AnalyseStartAndMate(runner, session, 800);
    EXPECT_TRUE(ui.itsShown.empty());
}

TEST(RealEngine, FairymaxOverWinboard) {
    testsupport::TRecordingUserInterface ui;
    TWinboardSession session(WinboardOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kWinboard);
    ASSERT_TRUE(runner.StartEngine(kFairymax, session.StartArguments()));
    // It answers "protover 2" with its name and without setboard, and refuses ".": a status
    // request each second would only start its search again.
    EXPECT_EQ(session.Display().itsProgramName.rfind("Fairy-Max", 0), 0u);
    EXPECT_FALSE(session.AcceptsSetboard());
    runner.SetEnginePosition(kStart, 0);
    PollUntil(runner, 1500, [&] { return !session.SendsStatusRequests(); });
    EXPECT_FALSE(session.SendsStatusRequests());
    EXPECT_EQ(session.Display().itsConnected, "Connected (left out: noise log)");
    EXPECT_TRUE(ui.itsShown.empty());
    AnalyseStartAndMate(runner, session, 1200);
}

TEST(RealEngine, PolyglotDrivingStockfishOverWinboard) {
    testsupport::TRecordingUserInterface ui;
    testsupport::TScratchFolder scratch;
    const std::string ini = scratch / "polyglot.ini";
    std::ofstream(ini) << "[PolyGlot]\nEngineCommand = " << kStockfish
                       << "\nEngineDir = .\nBook = false\nLog = false\n[Engine]\n";
    TWinboardSession session(WinboardOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kWinboard);
    ASSERT_TRUE(runner.StartEngine(kPolyglot, {ini}));
    EXPECT_TRUE(session.AcceptsSetboard()); // said so in its features
    AnalyseStartAndMate(runner, session, 1000);
}

TEST(RealEngine, MissingEngineIsReported) {
    testsupport::TRecordingUserInterface ui;
    TUciSession session(UciOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kUci);
    EXPECT_FALSE(runner.StartEngine("/no/such/folder/engine"));
    EXPECT_EQ(ui.Texts(), (std::vector<std::string>{
                              "Could not find the engine in /no/such/folder/. (No such file or directory)",
                              "Could not connect with the engine."}));
    EXPECT_FALSE(runner.IsEngineRunning());
}

TEST(RealEngine, NoEngineAtAllLeavesUsUsable) {
    testsupport::TRecordingUserInterface ui;
    // cat echoes our commands and never answers them: the handshake gives up after its budget.
    TUciSession session(UciOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kUci);
    const int64_t start = TickCount();
    ASSERT_TRUE(runner.StartEngine("/bin/cat"));
    EXPECT_LT(TickCount() - start, 3000);
    EXPECT_FALSE(session.UciOkSeen());
    EXPECT_EQ(session.Display().itsConnected, "Connected (no answer to the UCI greeting within 2 s)");
    runner.SetEnginePosition(kStart, 0);
    PollFor(runner, 200);
    const pid_t pid = runner.Pid();
    runner.StopEngine();
    EXPECT_TRUE(Gone(pid));

    // sleep ignores "quit" and its pipes: it is ended for us.
    TWinboardSession sleeper(WinboardOptions(), nullptr);
    TEngineRunner sleeping(sleeper, TEngineProtocol::kWinboard);
    ASSERT_TRUE(sleeping.StartEngine("/bin/sleep", {"60"}));
    const pid_t sleepPid = sleeping.Pid();
    sleeping.StopEngine();
    EXPECT_TRUE(Gone(sleepPid));
    EXPECT_TRUE(ui.itsShown.empty());
}

TEST(RealEngine, AStartNeverWaitsAndCanBeCancelled) {
    testsupport::TRecordingUserInterface ui;
    std::vector<std::string> told;
    // Polls as the window's timer does while `going` holds, for at most 20 s.
    auto pollWhile = [](TEngineRunner& runner, auto going) {
        for (const int64_t end = TickCount() + 20000; going() && TickCount() < end;) {
            Wait(50);
            runner.Poll();
        }
    };
    auto observe = [&told](TEngineRunner& runner) {
        runner.SetLoadingObserver([&told](bool on) { told.push_back(on ? "loading" : "loaded"); });
        runner.SetStartObserver([&told](bool running) { told.push_back(running ? "running" : "stopped"); });
    };
    // cat never answers the greeting: the start returns at once and the polls finish it once
    // the handshake's budget is spent; a position given meanwhile is sent when it runs.
    TUciSession session(UciOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kUci);
    observe(runner);
    const int64_t start = TickCount();
    ASSERT_TRUE(runner.BeginStart("/bin/cat"));
    EXPECT_LT(TickCount() - start, 500);
    EXPECT_TRUE(runner.IsStarting());
    EXPECT_FALSE(runner.IsEngineRunning());
    runner.SetEnginePosition(kStart, 0);
    pollWhile(runner, [&] { return runner.IsStarting(); });
    EXPECT_TRUE(runner.IsEngineRunning());
    EXPECT_EQ(session.LastFEN(), kStart);
    EXPECT_EQ(told, (std::vector<std::string>{"loading", "loaded", "running"}));
    runner.StopEngine();

    // Cancel ends the program and tells nobody but the observers.
    told.clear();
    TUciSession sleeper(UciOptions(), nullptr);
    TEngineRunner sleeping(sleeper, TEngineProtocol::kUci);
    observe(sleeping);
    ASSERT_TRUE(sleeping.BeginStart("/bin/sleep", {"60"}));
    const pid_t pid = sleeping.Pid();
    sleeping.Poll();
    sleeping.CancelStart();
    EXPECT_FALSE(sleeping.IsStarting());
    EXPECT_FALSE(sleeping.IsEngineRunning());
    EXPECT_TRUE(Gone(pid));
    EXPECT_EQ(told, (std::vector<std::string>{"loading", "loaded", "stopped"}));
    EXPECT_TRUE(ui.itsShown.empty());

    // A program that ends before it has answered ends the start, and that is told.
    told.clear();
    TUciSession quitter(UciOptions(), nullptr);
    TEngineRunner quitting(quitter, TEngineProtocol::kUci);
    observe(quitting);
    ASSERT_TRUE(quitting.BeginStart("/bin/true"));
    pollWhile(quitting, [&] { return quitting.IsStarting(); });
    EXPECT_FALSE(quitting.IsEngineRunning());
    EXPECT_EQ(told, (std::vector<std::string>{"loading", "loaded", "stopped"}));
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"Could not connect with the engine. The engine stopped (exit "
                                       "status 0) without a word."});
}

TEST(RealEngine, EngineThatDiesOrFloods) {
    testsupport::TRecordingUserInterface ui;
    testsupport::TScratchFolder scratch;
    const std::string dying = scratch / "dying.sh";
    std::ofstream(dying)
        << "#!/bin/sh\necho uciok\necho readyok\nread line\nread line\nread line\nread line\n"
           "echo 'info depth 3 score cp 20 pv e2e4'\nexit 3\n";
    ASSERT_EQ(::chmod(dying.c_str(), 0755), 0);
    TUciSession session(UciOptions(), nullptr);
    TEngineRunner runner(session, TEngineProtocol::kUci);
    ASSERT_TRUE(runner.StartEngine(dying));
    runner.SetEnginePosition(kStart, 0);
    PollFor(runner, 500);
    EXPECT_FALSE(runner.IsEngineRunning());
    EXPECT_EQ(session.Display().itsConnected, "Disconnected");
    // What it said before it went is kept, and the user is told how it went.
    EXPECT_EQ(session.Display().itsLine, "1.e4");
    EXPECT_EQ(ui.Texts(),
              std::vector<std::string>{"The engine stopped (exit status 3) after: uciok / readyok / "
                                       "info depth 3 score cp 20 pv e2e4"});

    // A chatty engine is read as fast as it writes: one tick takes all 3,000 lines.
    const std::string chatty = scratch / "chatty.sh";
    std::ofstream(chatty)
        << "#!/bin/sh\ni=1\nwhile [ $i -le 3000 ]; do echo \" $i 10 100 1000 e2e4\"; i=$((i+1)); "
           "done\nexec sleep 60\n";
    ASSERT_EQ(::chmod(chatty.c_str(), 0755), 0);
    TWinboardSession talker(WinboardOptions(), nullptr);
    TEngineRunner talking(talker, TEngineProtocol::kWinboard);
    ASSERT_TRUE(talking.StartEngine(chatty));
    talking.SetEnginePosition(kStart, 0);
    for (int i = 0; i < 200 && talker.Display().itsDepth != "3,000"; ++i) {
        Wait(50);
        if (i % 4 == 0) talking.Poll();
    }
    EXPECT_EQ(talker.Display().itsDepth, "3,000");
    talking.StopEngine();

    // yes writes endless lines: a tick reads a bounded share of them and keeps at most one line.
    TWinboardSession flooded(WinboardOptions(), nullptr);
    TEngineRunner flooding(flooded, TEngineProtocol::kWinboard);
    ASSERT_TRUE(flooding.StartEngine("/usr/bin/yes", {std::string(20000, 'y')}));
    PollFor(flooding, 300);
    EXPECT_LE(flooding.PartialLine().size(), TLineSplitter::kMaxLineLength);
    const pid_t pid = flooding.Pid();
    flooding.StopEngine();
    EXPECT_TRUE(Gone(pid));
}

} // namespace
} // namespace marvek
