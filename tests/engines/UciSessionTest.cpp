// The UCI session fed with recorded engine output and a hand-moved clock, and the line splitter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/engines/EngineProcess.h"
#include "src/engines/UciSession.h"

namespace marvek {
namespace {

// Positions are four-field FENs without the move counters; the session appends " 0 1" when it
// sends one, as the expected "position fen" commands show.
const std::string kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const std::string kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3";

// Each test drives a session whose send callback records every outgoing command in itsSent, while
// itsNow is a clock the test moves by hand and passes to each call.
class UciSessionTest : public ::testing::Test {
protected:
    // The callback writes into itsSent, which is declared before itsSession, so it is built first
    // and destroyed last.
    UciSessionTest() : itsSession(Options(), [this](const std::string& line) { itsSent.push_back(line); }) {}
    static TEngineOptions Options() {
        TEngineOptions options;
        // The empty second entry is not sent: Started emits only "uci", as the handshake test
        // expects.
        options.itsStartupCommands = {"uci", ""};
        return options;
    }
    // Sets the position unconditionally and then forgets what that sent, so a test sees only the
    // traffic caused by later lines and ticks.
    void Analyse(const std::string& fen, int ply = 0) {
        itsSession.SetEnginePosition(fen, ply, false, itsNow);
        itsSent.clear();
    }
    // Every fed line carries the current fixture time, so the deferral and watchdog timers measure
    // from itsNow.
    void Feed(const std::string& line) { itsSession.HandleLine(line, itsNow); }

    std::vector<std::string> itsSent;
    int64_t itsNow = 10000;
    TUciSession itsSession;
};

TEST_F(UciSessionTest, HandshakeWaitsForUciokAndReadyokWithinTwoSeconds) {
    itsSession.Started(itsNow);
    EXPECT_EQ(itsSent, std::vector<std::string>{"uci"});
    // Before "uciok" the step reports unfinished; "isready" goes out only after it arrives.
    EXPECT_FALSE(itsSession.HandshakeStep(itsNow + 100));
    // The mixed-case NaMe still sets the program name, so the id keyword is matched without regard
    // to case.
    Feed("id NaMe Fish 1");
    Feed("id author Someone");
    Feed("uciok");
    EXPECT_FALSE(itsSession.HandshakeStep(itsNow + 200));
    EXPECT_EQ(itsSent.back(), "isready");
    EXPECT_FALSE(itsSession.HandshakeStep(itsNow + 300)); // the engine gets one look first
    Feed("readyok");
    EXPECT_TRUE(itsSession.HandshakeStep(itsNow + 400));
    EXPECT_EQ(itsSession.Display().itsProgramName, "Fish 1");
    EXPECT_EQ(itsSession.Display().itsAuthor, "Someone");

    // A silent engine: the budget runs out and the session goes on all the same.
    TUciSession silent(Options(), [](const std::string&) {});
    silent.Started(0);
    // Started at 0 with nothing heard, the steps at 2001 and 2101 still return false, and only the
    // one at 2201, 200 ms past the budget, returns true.
    EXPECT_FALSE(silent.HandshakeStep(2001));
    EXPECT_FALSE(silent.HandshakeStep(2101));
    EXPECT_TRUE(silent.HandshakeStep(2201));
}

// Each case feeds one info line to a fresh session and checks every display field plus the score,
// which the session keeps from White's side: cp -35 with Black to move after e4 becomes +35, while
// the same line with White to move stays -35. Nodes and nps gain thousands separators, and absent
// fields stay empty.
TEST_F(UciSessionTest, InfoFieldsAndTheirFailures) {
    struct TCase {
        std::string itsFen;
        std::string itsLine;
        std::string itsCaption, itsGlyph, itsNodes, itsDepth, itsNps;
        int32_t itsScore;
    };
    const std::vector<TCase> cases = {
        {kAfterE4, "info depth 12 score cp -35 nodes 123456 nps 98000 pv e7e5", "+35", "k", "123,456", "12",
         "98,000", 35},
        {kStart, "info depth 3 score cp -35 nodes 10 nps 5 pv e2e4", "-35", "o", "10", "3", "5", -35},
        {kStart, "info depth 3 score cp 0 pv e2e4", "0", "l", "", "3", "", 0},
        {kStart, "info depth 3 score cp 70 pv e2e4", "+70", "j", "", "3", "", 70},
        {kStart, "info depth 3 score cp -140 pv e2e4", "-140", "q", "", "3", "", -140},
        // Beyond 32 bits the score keeps its sign and is cut to what a window shows.
        {kAfterE4, "info depth 3 score cp 4294967396 pv e7e5", "-20000", "q", "", "3", "", -20000},
        {kStart, "info depth 9 score mate -3 pv e2e4", "Mate in 3", "q", "", "9", "", -9999},
        {kAfterE4, "info depth 9 score mate 2 pv e7e5", "Mate in 2", "q", "", "9", "", -9999},
        {kStart, "info depth x score cp y nodes z nps w pv e2e4", "???", "", "", "", "0", 21005},
        {kStart, "info depth 4 score mate ? pv e2e4", "???", "", "", "4", "", 21001},
    };
    // A new session per case keeps any earlier line, score or previous line out of the next
    // expectation.
    for (const TCase& c : cases) {
        TUciSession session(Options(), [](const std::string&) {});
        session.SetEnginePosition(c.itsFen, 0, false, 0);
        session.HandleLine(c.itsLine, 500);
        const TEngineDisplay& shown = session.Display();
        EXPECT_EQ(shown.itsCaption, c.itsCaption) << c.itsLine;
        EXPECT_EQ(shown.itsRateGlyph, c.itsGlyph) << c.itsLine;
        EXPECT_EQ(shown.itsNodes, c.itsNodes) << c.itsLine;
        EXPECT_EQ(shown.itsDepth, c.itsDepth) << c.itsLine;
        EXPECT_EQ(shown.itsNodesPerSecond, c.itsNps) << c.itsLine;
        EXPECT_EQ(session.EngineScore(), c.itsScore) << c.itsLine;
    }
}

// The move number comes from the ply count: ply 22 gives 22/2+1 = 12, so the line starts at
// "12.Nf3". When the ply's parity disagrees with the side to move in the FEN, the FEN wins, so
// kAfterE4 at ply 0 is numbered as Black's first move.
TEST_F(UciSessionTest, PvIsNumberedFromThePlyCountAndCheckedMoveByMove) {
    struct TCase {
        std::string itsFen;
        int itsPly;
        std::string itsPv, itsDisplay, itsBestLine;
    };
    // Each PV move is checked on the board reached so far; the repeated e2e4 is illegal for Black
    // and cuts the line after 1.e4, and a PV whose first move is illegal leaves "...waiting" and
    // an empty best line.
    const std::vector<TCase> cases = {
        {kStart, 0, "e2e4 e7e5", "1.e4 e5", "e4 e5"},
        {kAfterE4, 1, "e7e5 g1f3", "1...e5 2.Nf3", "e5 Nf3"},
        {kAfterE4, 0, "e7e5 g1f3 b8c6", "1...e5 2.Nf3 Nc6", "e5 Nf3 Nc6"}, // parity mended
        {kStart, 22, "g1f3 g8f6 c2c4", "12.Nf3 Nf6 13.c4", "Nf3 Nf6 c4"},
        {kStart, 0, "e2e4 e2e4 d7d5", "1.e4", "e4"}, // the line ends at its first wrong move
        {kStart, 0, "e7e5 g1f3", "...waiting", ""},
    };
    for (const TCase& c : cases) {
        TUciSession session(Options(), [](const std::string&) {});
        session.SetEnginePosition(c.itsFen, c.itsPly, false, 0);
        session.HandleLine("info depth 5 score cp 10 pv " + c.itsPv, 100);
        EXPECT_EQ(session.Display().itsLine, c.itsDisplay) << c.itsPv;
        EXPECT_EQ(session.EngineBestLine(), c.itsBestLine) << c.itsPv;
    }
    // Local piece letters in the best line; the engine still speaks coordinates.
    itsSession.SetEnginePieceLetters('R', 'D', 'T', 'L', 'S');
    Analyse(kStart);
    Feed("info depth 5 score cp 10 pv g1f3 d7d5");
    EXPECT_EQ(itsSession.EngineBestLine(), "Sf3 d5");
    EXPECT_EQ(itsSession.EngineBestMove(), "Sf3");
}

// When a new PV starts with a different move, the old line moves to itsPreviousLine with its score
// and node count in brackets, here [20/1000] from the depth-5 line.
TEST_F(UciSessionTest, ChangedMindKeepsTheOldLineWithScoreAndNodes) {
    Analyse(kStart);
    Feed("info depth 5 score cp 20 nodes 1000 pv e2e4 e7e5");
    Feed("info depth 6 score cp 15 nodes 2000 pv d2d4 d7d5");
    EXPECT_EQ(itsSession.Display().itsPreviousLine, "1.e4 e5 [20/1000]");
    EXPECT_EQ(itsSession.Display().itsLine, "1.d4 d5");
}

TEST_F(UciSessionTest, NewPositionWhileAnalysingIsDeferredUntilBestmoveOrTwoSeconds) {
    itsSession.SetEnginePosition(kStart, 0, false, itsNow);
    // Nothing is running yet, so the position and "go infinite" go out at once.
    EXPECT_EQ(itsSent, (std::vector<std::string>{"position fen " + kStart + " 0 1", "go infinite"}));
    itsSent.clear();
    // During a search a new position only sends "stop" and is held as the deferred FEN until the
    // engine answers.
    itsSession.SetEnginePosition(kAfterE4, 1, false, itsNow + 100);
    EXPECT_EQ(itsSent, std::vector<std::string>{"stop"});
    EXPECT_EQ(itsSession.DeferredFEN(), kAfterE4);
    itsSent.clear();
    // The stopped search's bestmove releases the deferred position, which is sent with a fresh go,
    // and the deferral is cleared.
    Feed("bestmove e2e4 ponder e7e5");
    EXPECT_EQ(itsSent, (std::vector<std::string>{"position fen " + kAfterE4 + " 0 1", "go infinite"}));
    EXPECT_TRUE(itsSession.DeferredFEN().empty());

    // No "bestmove": the position goes after 2000 ms all the same.
    itsSent.clear();
    itsSession.SetEnginePosition(kStart, 0, false, itsNow);
    // Exactly 2000 ms after the stop nothing more is sent; the wait must exceed 2000 ms before the
    // deferred position goes, as the tick at +2001 shows.
    itsSession.Tick(itsNow + 2000);
    EXPECT_EQ(itsSent, std::vector<std::string>{"stop"});
    itsSession.Tick(itsNow + 2001);
    EXPECT_EQ(itsSent.back(), "go infinite");

    // The same position again with the only-if-changed flag sends nothing.
    itsSent.clear();
    // kStart is already the engine's position, so the only-if-changed flag suppresses both the
    // stop and the resend.
    itsSession.SetEnginePosition(kStart, 0, true, itsNow);
    EXPECT_TRUE(itsSent.empty());
}

// The stopped search keeps talking until its "bestmove": none of it is shown for the new position,
// and a "bestmove" that comes after the position went ahead is not taken for the new search's.
TEST_F(UciSessionTest, TheStoppedSearchIsHeardOutBeforeTheNewPosition) {
    Analyse(kStart);
    Feed("info depth 12 score cp 35 nodes 90000 pv e2e4 e7e5");
    itsSession.SetEnginePosition(kAfterE4, 1, false, itsNow + 100);
    // This info still belongs to the stopped search, so neither its depth nor its line reaches the
    // display, which stays blank for the new position.
    Feed("info depth 13 score cp 40 nodes 95000 pv e2e4 e7e5 g1f3");
    EXPECT_NE(itsSession.Display().itsDepth, "13");
    EXPECT_EQ(itsSession.Display().itsLine, "");
    Feed("bestmove e2e4 ponder e7e5");
    // After the bestmove the deferred position went out, and the next info is numbered for Black
    // to move.
    Feed("info depth 3 score cp -20 nodes 300 pv e7e5");
    EXPECT_EQ(itsSession.Display().itsDepth, "3");
    EXPECT_EQ(itsSession.Display().itsLine, "1...e5");

    // Too slow to answer: the position goes ahead and the late "bestmove" is dropped.
    itsSession.SetEnginePosition(kStart, 0, false, itsNow + 200);
    // 2001 ms after the stop the deferred kStart goes ahead without a bestmove; the bestmove
    // arriving afterwards is not taken as the reply to this new search, and the following info
    // shows normally.
    itsSession.Tick(itsNow + 2201);
    Feed("bestmove e7e5");
    Feed("info depth 4 score cp 25 nodes 400 pv d2d4");
    EXPECT_EQ(itsSession.Display().itsLine, "1.d4");
}

TEST_F(UciSessionTest, StaleLinesStartTheWatchdogWhichAsksForAReset) {
    Analyse(kStart);
    // e7e5 is illegal with White to move, so no line can be shown and the session enters its
    // waiting state, which starts the watchdog at itsNow.
    Feed("info depth 5 score cp 10 pv e7e5");
    EXPECT_EQ(itsSession.Display().itsLine, "...waiting");
    EXPECT_TRUE(itsSession.IsWaiting());
    // At +3000 the watchdog has not fired; one millisecond later it sets the reset request, which
    // TakeResetRequest returns once and clears.
    itsSession.Tick(itsNow + 3000);
    EXPECT_FALSE(itsSession.TakeResetRequest());
    itsSession.Tick(itsNow + 3001);
    EXPECT_TRUE(itsSession.TakeResetRequest());
    EXPECT_FALSE(itsSession.TakeResetRequest());

    // A usable line in time ends the wait.
    Analyse(kStart);
    Feed("info depth 5 score cp 10 pv e7e5");
    // The legal PV ends the wait, so even at +5000 no reset is asked for.
    Feed("info depth 5 score cp 10 pv e2e4");
    itsSession.Tick(itsNow + 5000);
    EXPECT_FALSE(itsSession.TakeResetRequest());
}

TEST_F(UciSessionTest, StalemateAndCheckmateStopTheAnalysis) {
    Analyse(kStart);
    // Black to move with the king on h8, the queen on f7 and the white king on g6 has no legal
    // move and is not in check; the session stops the running search instead of starting one and
    // shows Stalemate with score 0.
    itsSession.SetEnginePosition("7k/5Q2/6K1/8/8/8/8/8 b - -", 0, false, itsNow);
    EXPECT_EQ(itsSent, std::vector<std::string>{"stop"});
    EXPECT_EQ(itsSession.Display().itsCaption, "Stalemate");
    EXPECT_EQ(itsSession.EngineScore(), 0);
    EXPECT_FALSE(itsSession.IsAnalysing());
    // With the queen on g7, guarded by the king, Black is mated: the score becomes 9999, White's
    // side having won.
    itsSession.SetEnginePosition("7k/6Q1/6K1/8/8/8/8/8 b - -", 0, false, itsNow);
    EXPECT_EQ(itsSession.Display().itsCaption, "Checkmate");
    EXPECT_EQ(itsSession.EngineScore(), 9999);
    EXPECT_EQ(itsSession.Display().itsRateGlyph, "i");
}

// Bytes arrive in arbitrary chunks: a line split across two reads is joined, and the carriage
// return before each newline is dropped.
TEST(LineSplitter, KeepsPartialLinesAcrossReadsDropsCarriageReturnsAndBoundsLength) {
    TLineSplitter splitter;
    std::vector<std::string> lines;
    auto collect = [&](const std::string& line) { lines.push_back(line); };
    splitter.Feed("id name X\r\nuci", collect);
    splitter.Feed("ok\r\n", collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"id name X", "uciok"}));

    lines.clear();
    // A line three times the maximum is cut to kMaxLineLength and the rest up to its newline is
    // discarded, so only two lines come out.
    splitter.Feed(std::string(3 * TLineSplitter::kMaxLineLength, 'y') + "\nnext\n", collect);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), TLineSplitter::kMaxLineLength);
    EXPECT_EQ(lines[1], "next");
    // Without a newline the buffered partial line still never grows past the limit.
    splitter.Feed(std::string(100000, 'y'), collect);
    EXPECT_LE(splitter.Partial().size(), TLineSplitter::kMaxLineLength);

    // A line left without its end is whole once it has waited; the end that follows ends nothing.
    TLineSplitter late;
    lines.clear();
    // The timed Feed stamps the unterminated tail with 1000; FlushLate hands it out only once
    // kLateLineMs have passed, not one millisecond earlier.
    late.Feed("pong 1\n  0 0 0 0 (d2-d4 , book1)", collect, 1000);
    late.FlushLate(1000 + TLineSplitter::kLateLineMs - 1, collect);
    EXPECT_EQ(lines, (std::vector<std::string>{"pong 1"}));
    late.FlushLate(1000 + TLineSplitter::kLateLineMs, collect);
    // The newline that finally comes ends the already flushed line, so no empty line is emitted
    // before "next".
    late.Feed("\nnext\n", collect, 2000);
    EXPECT_EQ(lines, (std::vector<std::string>{"pong 1", "  0 0 0 0 (d2-d4 , book1)", "next"}));
}

} // namespace
} // namespace marvek
