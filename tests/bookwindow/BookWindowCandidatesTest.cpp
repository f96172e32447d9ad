// The candidate list: its rows, sorting, the candidate limit and the candidate edits.
#include "tests/bookwindow/BookWindowFixture.h"

#include "src/book/RichTextBuffer.h"

namespace marvek::test {
namespace {

using testsupport::PackedFromFen;
using testsupport::PositionAfter;

// Helpers that write position records straight into the book before the window is activated, so a
// test can set up candidate lists and target statistics without typing every line.
class BookWindowCandidatesTest : public BookWindowFixture {
protected:
    // Parses the move text against the given position. A parse failure is only a non-fatal
    // expectation that names the text, so the test goes on with whatever move the parser then
    // holds.
    TPackedMove MoveAt(const TPackedPosition& position, const std::string& text) {
        TChessParser parser;
        parser.LoadPosition(position);
        parser.SetMoveText(text);
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(parser.ParseMove()) << text;
        return parser.GetChessMove();
    }
    // Writes a target position with its backsolved rate, count and numeric assessment.
    void WriteTarget(const std::string& line, int rate, int count, int assessment) {
        // Unlike WriteCandidates, the record is not filled in from the book first, so it carries
        // only the position and these three values.
        TPositionRecord record;
        record.SetPosition(PositionAfter(line));
        record.SetBacksolvedRate(rate);
        record.SetBacksolvedCount(count);
        record.SetAssessment(assessment);
        // The second argument is the comment buffer (StoredComment passes one to
        // FillInEverything). Null leaves the comment out.
        Window().Book().UpdateEverything(record, nullptr);
    }
    // Adds these candidates (move text, symbol) to the record of the position after `line`.
    void WriteCandidates(const std::string& line, const std::vector<std::pair<std::string, int>>& moves) {
        TPositionRecord record;
        record.SetPosition(PositionAfter(line));
        // Filling in from the book first keeps candidates that are already stored, so each call
        // appends its moves after them in the order given.
        Window().Book().FillInEverything(record, nullptr);
        for (const auto& [text, symbol] : moves) {
            TPackedMove move = MoveAt(record.Position(), text);
            // The symbol rides in the packed move itself and is narrowed to a byte.
            move.itsSymbol = std::uint8_t(symbol);
            record.AddCandidate(move);
        }
        Window().Book().UpdateEverything(record, nullptr);
    }
};

// Nf3 gets no target record, yet its row reads the same as d4's, whose target was written with
// kRateNone and kNoAssessment: "rate 9 count 1 none".
TEST_F(BookWindowCandidatesTest, DisplayTextsShowTheTargets) {
    WriteCandidates("", {{"e4", kSymbolNone},
                         {"d4", kSymbolGood},
                         {"c4", kSymbolInteresting},
                         {"Nf3", kSymbolNone},
                         {"g3", kSymbolNone}});
    WriteTarget("e4", 0, 0, 15);
    WriteTarget("d4", kRateNone, 1, kNoAssessment);
    WriteTarget("c4", kRateSpecial, 50000, 0);
    WriteTarget("g3", 11, 65535, -40);
    Window().Activate();
    // No sort setting is chosen here, and the rows are expected in the order the candidates were
    // added.
    EXPECT_EQ(itsView.itsCandidates,
              (std::vector<std::string>{"e4 rate 0 count 0 +15", "d4! rate 9 count 1 none",
                                        "c4!? rate 10 count 50000 +0", "Nf3 rate 9 count 1 none",
                                        "g3 rate 11 count 65535 -40"}));
    // Activation is expected to report exactly these two messages, in this order.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"No target position after",
                                                 "An unsupported Informant code was discovered."}));

    // A stored move that is not legal here leaves the record when the position is loaded.
    TPositionRecord start;
    start.SetPosition(StartPosition());
    Window().Book().FillInEverything(start, nullptr);
    start.AddCandidate({14, 44, 0, kSymbolNone}); // e2-e5
    Window().Book().UpdateEverything(start, nullptr);
    // Clears the earlier messages so that Texts().back() can only come from the second activation.
    itsUi.itsShown.clear();
    Window().Activate();
    EXPECT_EQ(Texts().back(), "GBSIFC() has an illegal move!");
    // Still five rows, so the illegal sixth candidate is dropped rather than shown.
    EXPECT_EQ(itsView.itsCandidates.size(), 5u);

    // Colour marks follow the assessment.
    Window().SetHighlightedCandidate(0);
    // The marks are toggled red, green, yellow, but the row reads "gyr" because RowSummary always
    // writes green, yellow, red in that fixed order.
    for (TCandidateColour colour :
         {TCandidateColour::kRed, TCandidateColour::kGreen, TCandidateColour::kYellow})
        Window().ToggleCandidateMark(colour);
    EXPECT_EQ(itsView.itsCandidates[0], "e4 rate 0 count 0 +15 gyr");
    // A second toggle of the same colour clears it.
    Window().ToggleCandidateMark(TCandidateColour::kYellow);
    EXPECT_EQ(itsView.itsCandidates[0], "e4 rate 0 count 0 +15 gr");
    // Editing marks leaves the highlight where it was.
    EXPECT_EQ(itsView.itsHighlighted, 0);
}

// Each case gives the two rates, the side to move and the unclear flag, with the result expected.
// For example, the cases 3,4 for White and 4,3 for Black, both favouring unclear, give 4 either
// way.
TEST(BetterRateTest, FollowsTheSideToMove) {
    struct TCase {
        int a, b;
        bool white, favorUnclear;
        int result;
    };
    const TCase cases[] = {
        {3, 4, true, true, 4},    {4, 3, false, true, 4},  {3, 4, true, false, 3},  {5, 9, true, false, 9},
        {7, 10, true, false, 10}, {2, 10, true, false, 2}, {5, 2, true, false, 2},  {5, 11, true, false, 5},
        {0, 3, false, false, 3},  {6, 3, false, false, 6}, {1, 4, false, false, 4}, {3, 4, false, false, 3},
        {2, 5, false, false, 5},  {4, 5, false, false, 4}, {0, 9, false, false, 9}, {1, 10, false, false, 10},
        {4, 10, false, false, 4}, {2, 8, false, false, 8}, {6, 1, false, false, 6}, {3, 11, false, false, 3},
    };
    // The failure message prints the whole case, so a failing row of the table can be told apart
    // from the others.
    for (const TCase& c : cases)
        EXPECT_EQ(TBookWindow::BetterRate(c.a, c.b, c.white, c.favorUnclear), c.result)
            << c.a << " " << c.b << (c.white ? " White" : " Black") << (c.favorUnclear ? " unclear" : "");
}

// White to move sorts the highest assessment first and puts the missing one last: Nf3 30, e4 20,
// c4 -5, d4 none. After e4 Black sorts the lowest first and puts the missing one first: c5 none,
// e6 -5, e5 20.
TEST_F(BookWindowCandidatesTest, SortingByAssessmentPutsMissingOnesLastForWhiteFirstForBlack) {
    Settings().SetSortCandidates(TBookWindow::kSortByAssessment);
    WriteCandidates("",
                    {{"e4", kSymbolNone}, {"d4", kSymbolNone}, {"c4", kSymbolNone}, {"Nf3", kSymbolNone}});
    WriteTarget("e4", kRateNone, 1, 20);
    WriteTarget("d4", kRateNone, 1, kNoAssessment);
    WriteTarget("c4", kRateNone, 1, -5);
    WriteTarget("Nf3", kRateNone, 1, 30);
    WriteCandidates("e4", {{"e5", kSymbolNone}, {"c5", kSymbolNone}, {"e6", kSymbolNone}});
    WriteTarget("e4 e5", kRateNone, 1, 20);
    WriteTarget("e4 c5", kRateNone, 1, kNoAssessment);
    WriteTarget("e4 e6", kRateNone, 1, -5);
    Window().Activate();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"Nf3", "e4", "c4", "d4"}));
    // Row 1 of the sorted list is e4, so going forward plays e4 and shows Black's replies.
    Window().SetHighlightedCandidate(1);
    Window().ForwardOnePly();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"c5", "e6", "e5"}));

    // Moving up re-sorts at once, so the order shown stays.
    Window().SetHighlightedCandidate(2);
    // e5 is moved above e6 and then re-sorted straight back, so the order is unchanged while the
    // highlight is expected one row higher, on index 1.
    Window().MoveCandidateUp();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"c5", "e6", "e5"}));
    EXPECT_EQ(itsView.itsHighlighted, 1);
}

// d4 comes first on rate 1. c4 and e4 share rate 3, and c4's count of 9 puts it before e4's 5.
// Nf3's rate 6 comes last.
TEST_F(BookWindowCandidatesTest, SortingByRateUsesTheRuleAndThenTheCount) {
    Settings().SetSortCandidates(TBookWindow::kSortByRate);
    WriteCandidates("",
                    {{"e4", kSymbolNone}, {"d4", kSymbolNone}, {"c4", kSymbolNone}, {"Nf3", kSymbolNone}});
    WriteTarget("e4", 3, 5, kNoAssessment);
    WriteTarget("d4", 1, 2, kNoAssessment);
    WriteTarget("c4", 3, 9, kNoAssessment);
    WriteTarget("Nf3", 6, 40, kNoAssessment);
    Window().Activate();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"d4", "c4", "e4", "Nf3"}));
}

TEST_F(BookWindowCandidatesTest, ThirtyCandidatesAreTheMostButTheMoveIsStillPlayed) {
    const TPackedPosition busy =
        PackedFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    TChessParser parser;
    parser.LoadPosition(busy);
    // The buffer is sized for up to 100 moves, then shrunk to the count GenerateMoves returns.
    std::vector<TPackedMove> moves(100);
    moves.resize(std::size_t(parser.GenerateMoves(moves.data(), 100)));
    // At least 31 moves are needed so that moves[30] is a legal move that is not among the thirty
    // stored.
    ASSERT_GT(moves.size(), 31u);
    TPositionRecord record;
    record.SetPosition(busy);
    for (std::size_t i = 0; i < 30; ++i) record.AddCandidate(moves[i]);
    Window().Book().UpdateEverything(record, nullptr);

    // Loads the busy position as the start of the line, so its stored record becomes the current
    // one.
    Window().SetLineStart(busy);
    ASSERT_EQ(Window().CurrentRecord().CandidateCount(), 30);
    // The 31st candidate is refused with a message, yet the move is still played, as the ply count
    // of 1 shows.
    Window().BoardMove(moves[30]);
    EXPECT_EQ(Texts().back(), "No more candidates can be added.");
    EXPECT_EQ(Window().PlyCount(), 1);
    Window().BackOnePly();
    EXPECT_EQ(Window().CurrentRecord().CandidateCount(), 30);
    // -1 from FindCandidate means the refused move was not added while the line was played.
    EXPECT_EQ(Window().CurrentRecord().FindCandidate(moves[30]), -1);
}

TEST_F(BookWindowCandidatesTest, MovingAndDeletingCandidates) {
    // Each move is typed and then taken back, which leaves e4, d4, c4 as candidates of the start
    // position in that order.
    for (const char* move : {"e4", "d4", "c4"}) {
        Type(move);
        Window().BackOnePly();
    }
    // With no highlight (-1), delete, move-up and mark each report "No candidate is highlighted."
    Window().SetHighlightedCandidate(-1);
    Window().DeleteCandidate();
    Window().MoveCandidateUp();
    Window().ToggleCandidateMark(TCandidateColour::kGreen);
    Window().SetHighlightedCandidate(0);
    Window().MoveCandidateUp();
    Window().SetHighlightedCandidate(2);
    Window().MoveCandidateDown();
    EXPECT_EQ(Texts(),
              (std::vector<std::string>{"No candidate is highlighted.", "No candidate is highlighted.",
                                        "No candidate is highlighted.", "Candidate is already at the top.",
                                        "Candidate is already at the bottom."}));

    // Row 2 (c4) is still highlighted after the refused move down. Moving it up swaps it with d4,
    // and the highlight follows it to row 1.
    Window().MoveCandidateUp();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"e4", "c4", "d4"}));
    EXPECT_EQ(itsView.itsHighlighted, 1);
    Window().SetHighlightedCandidate(2);
    // Deleting the last row moves the highlight onto the row that is now last.
    Window().DeleteCandidate();
    EXPECT_EQ(Moves(), (std::vector<std::string>{"e4", "c4"}));
    EXPECT_EQ(itsView.itsHighlighted, 1) << "the new last one";
    Window().SetHighlightedCandidate(0);
    Window().DeleteCandidate();
    // Row 0 is deleted twice. This empties the list, clears the highlight to -1 and disables the
    // candidate commands.
    Window().DeleteCandidate();
    EXPECT_TRUE(Moves().empty());
    EXPECT_EQ(itsView.itsHighlighted, -1);
    EXPECT_FALSE(Window().CandidateItemsEnabled());

    // What was edited is written when the position is left.
    Type("Nf3");
    Window().BackOnePly();
    // Only Nf3 comes back, so the deletions were stored along with the new move.
    EXPECT_EQ(Moves(), std::vector<std::string>{"Nf3"});
}

TEST_F(BookWindowCandidatesTest, ASymbolWithNoCandidateHighlightedMarksTheLastMovePlayed) {
    Type("e4 e5");
    Window().SetEvaluationSymbol(kSymbolGood); // nothing highlighted here: no candidates
    // Ply 2 of the line carries the symbol. The line text ends the move with a comma.
    EXPECT_EQ(Window().LineMoveText(2), "e5!,");
    EXPECT_EQ(itsView.itsGrid[0][1], "e5!");
    Window().BackOnePly();
    // Back in the position after e4, e5 is candidate row 0 and shows the symbol that was given to
    // the last move played.
    EXPECT_EQ(itsView.itsRows[0].MoveText(), "e5!");

    // A highlighted candidate takes the symbol itself.
    Window().SetEvaluationSymbol(kSymbolBlunder);
    // The new symbol replaces the earlier one on the highlighted candidate rather than being added
    // to it.
    EXPECT_EQ(itsView.itsRows[0].MoveText(), "e5??");
    EXPECT_EQ(itsView.itsHighlighted, 0);
    Window().BackToStart();
    Window().ForwardOnePly();
    // Leaving the position and coming back shows the symbol was stored with the candidate.
    EXPECT_EQ(itsView.itsRows[0].MoveText(), "e5??");
}

TEST_F(BookWindowCandidatesTest, AssessmentsOfThePositionAreKept) {
    Type("e4");
    Window().BackOnePly();
    Window().SetOwnRate(4);
    EXPECT_EQ(itsView.itsOwnRate, 4);
    Window().SetCertainty(1);
    Window().EditOpeningCode("C20 King's pawn");
    // The opening code pane keeps only the first nine characters: "C20 King's pawn" becomes "C20
    // King'".
    EXPECT_EQ(Window().OpeningCodePane(), "C20 King'");
    Window().ForwardOnePly();
    Window().BackOnePly();
    // Leaving and reloading the position reads the values back from the stored record. SetOwnRate
    // is stored as the Informant rate.
    EXPECT_EQ(Window().CurrentRecord().InformantRate(), 4);
    EXPECT_EQ(Window().CurrentRecord().Certainty(), 1);
    EXPECT_EQ(Window().CurrentRecord().OpeningCode(), "C20 King'");
    Window().ClearBacksolvedRate();
    // After the backsolved rate is cleared, the view is shown 'r' for it.
    EXPECT_EQ(itsView.itsBacksolved, 'r');
    // Zero has no sign, positive values get "+", and kNoAssessment gives an empty string.
    EXPECT_EQ(TBookWindow::AssessmentText(0), "0");
    EXPECT_EQ(TBookWindow::AssessmentText(12), "+12");
    EXPECT_EQ(TBookWindow::AssessmentText(kNoAssessment), "");

    // Without an engine the engine commands say so.
    Window().GrabEngineAnalysis();
    Window().CopyEngineAnalysis();
    Window().PlayEnginesMove();
    Window().PlayBestLine();
    // Four identical messages, one for each command.
    EXPECT_EQ(Texts(), std::vector<std::string>(4, "No engine is connected."));
}

} // namespace
} // namespace marvek::test

namespace marvek::test {
namespace {

// A game window holding one game, and one running engine with a scripted analysis.
class TFakeLinks : public TBookGameLink, public TBookEngineLink {
public:
    // Plies count from 1, so ply n is compared with itsGame[n - 1]. A ply past the end of the game
    // gives false.
    bool GameHasMove(int ply, const TPackedMove& move) override {
        return ply <= int(itsGame.size()) && itsGame[std::size_t(ply - 1)].SameMove(move);
    }
    // Always reports a running engine, so the engine commands go ahead instead of reporting that
    // none is connected.
    bool AnyRunning() override { return true; }
    std::vector<std::string> BestMoves() override { return {"d4"}; }
    std::vector<TEngineAnalysis> Analyses() override { return itsAnalyses; }
    std::string BestLine() override { return "d5 c4 e6"; }
    // Records the text, the ply count and the side to move in one string, so the test can compare
    // everything sent at once.
    void SendPosition(const std::string& text, int plies, bool white) override {
        itsSent = text + " " + std::to_string(plies) + (white ? " w" : " b");
    }

    std::vector<TPackedMove> itsGame;
    std::vector<TEngineAnalysis> itsAnalyses;
    std::string itsSent;
};

// A recording view that also keeps the paragraphs inserted into the comment and the last text
// copied to the clipboard.
class TCommentRecordingView : public TRecordingBookView {
public:
    void InsertCommentParagraph(const std::string& text) override { itsInserted.push_back(text); }
    void CopyToClipboard(const std::string& text) override { itsClipboard = text; }
    std::vector<std::string> itsInserted;
    std::string itsClipboard;
};

TEST(BookWindowLinksTest, InGameIndicatorAndEngineCommands) {
    testsupport::TScratchFolder folder;
    TStorageSession storage;
    testsupport::TRecordingUserInterface ui;
    TCommentRecordingView view;
    TFakeLinks links;
    TBookWindow window;
    window.SetView(&view);
    window.SetGameLink(&links);
    // The same object serves as both the game link and the engine link.
    window.SetEngineLink(&links);
    window.OpenBook(folder / "Book", {.itsNew = true});

    // The engine's move and line are played as typed moves.
    window.PlayEnginesMove();
    // d4 comes from BestMoves, and the best line then adds d5 c4 e6, giving the position checked
    // next.
    window.PlayBestLine();
    EXPECT_EQ(window.CurrentPosition(), testsupport::PositionAfter("d4 d5 c4 e6"));
    // The delayed refresh is what sends the position to the engine link.
    window.DelayedRefresh();
    // The full FEN, castling rights included.
    EXPECT_EQ(links.itsSent, "rnbqkbnr/ppp2ppp/4p3/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 4 w");

    // "G" marks the candidates that continue the game along the line.
    links.itsGame = {{13, 33, 0, kSymbolNone}, {63, 43, 0, kSymbolNone}}; // d4 d5
    window.BackToStart();
    // At the start, ply 1 of the game is d4, so the d4 row is marked "G".
    EXPECT_EQ(view.itsCandidates, std::vector<std::string>{"d4 rate 9 count 1 none G"});
    window.ForwardOnePly();
    window.ForwardOnePly();
    // Two plies on, ply 3 lies past the two-move game, so c4 gets no "G".
    EXPECT_EQ(view.itsCandidates, std::vector<std::string>{"c4 rate 9 count 1 none"});

    // A usable score becomes the assessment; a mate score does not.
    links.itsAnalyses = {{25, "c4 e6", "Fish", true, 1234}, {10000, "c4", "Fairy", false, 0}};
    window.GrabEngineAnalysis();
    EXPECT_EQ(view.itsInserted, (std::vector<std::string>{"pv c4 e6 +25 Fish 1234", "pv c4 +10000 Fairy"}));
    // The assessment is taken from the first entry's score of 25. The 10000 entry is not used for
    // it.
    EXPECT_EQ(window.CurrentRecord().Assessment(), 25);
    EXPECT_EQ(view.itsAssessment, "+25");
    window.CopyEngineAnalysis();
    // The clipboard is expected to hold the second entry's text.
    EXPECT_EQ(view.itsClipboard, "pv c4 +10000 Fairy");
    // None of the engine commands shows a message here.
    EXPECT_TRUE(ui.itsShown.empty());
}

} // namespace
} // namespace marvek::test
